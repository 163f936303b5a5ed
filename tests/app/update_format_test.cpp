// The control file: versions, names, the signed form and every way a file can
// be unfit.
#include <gtest/gtest.h>
#include <sodium.h>

#include <string>
#include <vector>

#include "update_fixture.h"

namespace kelvane::test {
namespace {

// A null optional means the text must be refused. The bounds are tested from both sides: 999999999
// is accepted as a part and 1000000000, one more, is not; four parts pass and five do not.
TEST(VersionTest, ParsesNumbersSeparatedByDots) {
  struct Case {
    const char* text;
    std::optional<Version> version;
  };
  const Case cases[] = {
      {"1.0.1.9", Version{1, 0, 1, 9}},
      {"2", Version{2}},
      {"0.0", Version{0, 0}},
      {"999999999.1", Version{999999999, 1}},
      {"1.0.1.9.0", std::nullopt},  // five parts
      {"", std::nullopt},
      {"1..2", std::nullopt},
      {"1.2.", std::nullopt},
      {".1", std::nullopt},
      {"1.02", std::nullopt},  // one way to write each number
      {"1.-2", std::nullopt},
      {"+1", std::nullopt},
      {"1 .2", std::nullopt},
      {"1000000000", std::nullopt},
      {"v1.2", std::nullopt},
      {"1.2\n", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ParseVersion(c.text), c.version);
  }
}

TEST(VersionTest, ComparesPartByPartAsNumbers) {
  struct Case {
    const char* a;
    const char* b;
    int order;
  };
  const Case cases[] = {
      {"1.0.1.9", "1.0.1.9", 0},    {"1.0.1.10", "1.0.1.9", 1},  {"1.0.2", "1.0.1.9", 1},
      {"1.0.1", "1.0.1.9", -1},     {"1.0", "1.0.0.0", 0},       {"2", "1.99.99.99", 1},
      {"0.9.99.99", "1.0.1.9", -1}, {"1.0.1.9", "1.0.1.10", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
    EXPECT_EQ(CompareVersions(*ParseVersion(c.a), *ParseVersion(c.b)), c.order);
    // Swapping the sides must give the exact negative, so the result is -1, 0 or 1 and not just a
    // sign.
    EXPECT_EQ(CompareVersions(*ParseVersion(c.b), *ParseVersion(c.a)), -c.order);
  }
  // The program's own version has to parse, as the optional is dereferenced unchecked. A change of
  // KELVANE_VERSION needs the same change here.
  EXPECT_EQ(VersionText(*ParseVersion(KELVANE_VERSION)), "1.0.1.9");
}

TEST(FileNameTest, OnlyPlainNamesInsideTheFolder) {
  for (const char* name : {"kelvane", "kelvane.qm", "lib-x_1.so.6", "a+b", "K", "x.."}) {
    EXPECT_TRUE(IsPlainFileName(name)) << name;
  }
  // Strings rather than char pointers, because the name with a zero byte needs its length of 3
  // given; read as a C string it would end after the a and count as a plain name. The 129
  // characters here and the 128 after the loop are the two sides of the length limit.
  for (const std::string& name : std::vector<std::string>{
           "", ".", "..", "../kelvane", "a/b", "/etc/passwd", "a\\b", ".kelvane-update", ".hidden",
           "a b", "a\tb", "이름", "a\nb", std::string("a\0b", 3), std::string(129, 'a')}) {
    EXPECT_FALSE(IsPlainFileName(name)) << name;
  }
  EXPECT_TRUE(IsPlainFileName(std::string(128, 'a')));
}

class ControlFileTest : public ::testing::Test {
 public:
  // Equal at each call, so tests can compare what they read against another call. The second entry
  // is an empty file: size 0 is valid and has to survive signing and reading.
  ControlFile Sample() const {
    ControlFile control;
    control.version = {1, 0, 2, 0};
    control.files.push_back(EntryFor("kelvane", "program"));
    control.files.push_back(EntryFor("kelvane.qm", ""));
    return control;
  }
  // Puts a valid signature under any body, so that a malformed one gets past the signature check
  // and is judged by its form. The body must bring its own final newline, since the signature line
  // is appended directly behind it.
  std::string Signed(const std::string& body) const {
    unsigned char signature[64];
    crypto_sign_detached(signature, nullptr, reinterpret_cast<const unsigned char*>(body.data()),
                         body.size(), keys_.secret.data());
    return body + "signature " + ToBase64(signature, sizeof signature) + "\n";
  }
  KeyPair keys_ = GenerateKeyPair();
};

TEST_F(ControlFileTest, SignedFileReadsBack) {
  const std::optional<std::string> text = SignControlFile(Sample(), keys_.secret);
  ASSERT_TRUE(text.has_value());
  // Position 0 means the text begins with this; rfind from 0 tries no later place. The 7 is the
  // byte count of "program".
  EXPECT_EQ(text->rfind("KELVANE-UPDATE 1\nversion 1.0.2.0\nfile kelvane 7 ", 0), 0u);
  // Starts as an error so that kNone afterwards proves the successful read has set it.
  ControlFileError error = ControlFileError::kMalformed;
  const std::optional<ControlFile> read = ReadControlFile(*text, keys_.public_key, &error);
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(error, ControlFileError::kNone);
  EXPECT_EQ(read->version, Sample().version);
  ASSERT_EQ(read->files.size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(read->files[i].name, Sample().files[i].name);
    EXPECT_EQ(read->files[i].size, Sample().files[i].size);
    EXPECT_EQ(read->files[i].sha256, Sample().files[i].sha256);
  }
  // SHA-256 of "program", as any other tool computes it.
  EXPECT_EQ(ToHex(read->files[0].sha256.data(), 32),
            "1310ca2c8932dbd118668bd97442558a3e1f546b5e15c69699dfbd6024f548d8");
}

TEST_F(ControlFileTest, SignatureMustBeThePublishersOverEveryByte) {
  const std::string text = *SignControlFile(Sample(), keys_.secret);
  ControlFileError error = ControlFileError::kNone;
  EXPECT_FALSE(ReadControlFile(text, GenerateKeyPair().public_key, &error));
  EXPECT_EQ(error, ControlFileError::kBadSignature);

  // One changed byte anywhere in the signed part, kept well-formed.
  std::string changed = text;
  changed.replace(changed.find("1.0.2.0"), 7, "1.0.3.0");
  EXPECT_FALSE(ReadControlFile(changed, keys_.public_key, &error));
  EXPECT_EQ(error, ControlFileError::kBadSignature);

  changed = text;
  // The new name is as long as the old and still a plain file name, so only the signature can give
  // the change away.
  changed.replace(changed.find("file kelvane 7"), 14, "file kelvanf 7");
  EXPECT_FALSE(ReadControlFile(changed, keys_.public_key, &error));
  EXPECT_EQ(error, ControlFileError::kBadSignature);

  // A signature over the body without its last line's newline is another one.
  const std::string body = ControlFileBody(Sample());
  unsigned char signature[64];
  crypto_sign_detached(signature, nullptr, reinterpret_cast<const unsigned char*>(body.data()),
                       body.size() - 1, keys_.secret.data());
  EXPECT_FALSE(ReadControlFile(body + "signature " + ToBase64(signature, 64) + "\n",
                               keys_.public_key, &error));
  EXPECT_EQ(error, ControlFileError::kBadSignature);
}

TEST_F(ControlFileTest, UnfitFilesAreRefusedEvenWhenSigned) {
  const std::string hash(64, 'a');
  const std::string head = "KELVANE-UPDATE 1\nversion 1.0.2.0\n";
  const std::string good = head + "file kelvane 7 " + hash + "\n";
  // The untouched body has to pass first; otherwise the rows below could be refused for something
  // they share instead of for the one thing each gets wrong. The hash is made up, as reading
  // checks its form and not a file.
  ASSERT_TRUE(ReadControlFile(Signed(good), keys_.public_key));
  // 4294967297 is 2^32 + 1: cut to 32 bits it would become 1, so the size has to be judged at its
  // full width. The row with two blanks shows that exactly one blank separates fields.
  const std::vector<std::pair<const char*, std::string>> unfit = {
      {"no files", head},
      {"other format", "KELVANE-UPDATE 2\nversion 1.0.2.0\nfile kelvane 7 " + hash + "\n"},
      {"no format line", "version 1.0.2.0\nfile kelvane 7 " + hash + "\n"},
      {"bad version", "KELVANE-UPDATE 1\nversion 1.0.2.x\nfile kelvane 7 " + hash + "\n"},
      {"version missing", "KELVANE-UPDATE 1\nfile kelvane 7 " + hash + "\n"},
      {"carriage returns",
       "KELVANE-UPDATE 1\r\nversion 1.0.2.0\r\nfile kelvane 7 " + hash + "\r\n"},
      {"blank line", good + "\n"},
      {"unknown line", good + "run rm -rf /\n"},
      {"path", head + "file ../kelvane 7 " + hash + "\n"},
      {"folder", head + "file sub/kelvane 7 " + hash + "\n"},
      {"twice", good + "file kelvane 7 " + hash + "\n"},
      {"negative size", head + "file kelvane -7 " + hash + "\n"},
      {"size not a number", head + "file kelvane 7k " + hash + "\n"},
      {"size too large", head + "file kelvane 4294967297 " + hash + "\n"},
      {"short hash", head + "file kelvane 7 " + hash.substr(1) + "\n"},
      {"upper-case hash", head + "file kelvane 7 " + std::string(64, 'A') + "\n"},
      {"not hex", head + "file kelvane 7 " + std::string(64, 'g') + "\n"},
      {"extra field", head + "file kelvane 7 " + hash + " x\n"},
      {"two blanks", head + "file kelvane  7 " + hash + "\n"},
  };
  for (const auto& [what, body] : unfit) {
    SCOPED_TRACE(what);
    ControlFileError error = ControlFileError::kNone;
    EXPECT_FALSE(ReadControlFile(Signed(body), keys_.public_key, &error));
    EXPECT_EQ(error, ControlFileError::kMalformed);
  }
}

TEST_F(ControlFileTest, BrokenSignatureLines) {
  const std::string text = *SignControlFile(Sample(), keys_.secret);
  const std::string body = text.substr(0, text.find("signature "));
  // Skips the 10 characters of "signature " and leaves out the final newline as well, hence 11 off
  // the length. What remains is 88 characters: 64 bytes are 21 groups of three and one byte over,
  // giving 22 groups of four, the last ending in ==.
  const std::string signature = text.substr(body.size() + 10, text.size() - body.size() - 11);
  // Cutting at 86 removes just the two padding characters, while dropping the first 4 leaves
  // well-formed base64 for 61 bytes. The 88 exclamation marks have the right length but lie
  // outside the alphabet.
  const std::vector<std::pair<const char*, std::string>> broken = {
      {"no final newline", text.substr(0, text.size() - 1)},
      {"something after it", text + "file x 1 " + std::string(64, '0') + "\n"},
      {"no signature line", body},
      {"signature twice", text + "signature " + signature + "\n"},
      {"not base64", body + "signature " + std::string(88, '!') + "\n"},
      {"short", body + "signature " + signature.substr(4) + "\n"},
      {"without padding", body + "signature " + signature.substr(0, 86) + "\n"},
      {"blank inside",
       body + "signature " + signature.substr(0, 40) + " " + signature.substr(40) + "\n"},
      {"empty", ""},
      {"too long",
       body + std::string(kMaxControlFileBytes, 'x') + "\nsignature " + signature + "\n"},
  };
  for (const auto& [what, candidate] : broken) {
    SCOPED_TRACE(what);
    ControlFileError error = ControlFileError::kNone;
    EXPECT_FALSE(ReadControlFile(candidate, keys_.public_key, &error));
    EXPECT_NE(error, ControlFileError::kNone);
  }
}

TEST(PublicKeyTest, OnlyThirtyTwoBytesOfCanonicalBase64) {
  const KeyPair keys = GenerateKeyPair();
  const std::string text = KeyText(keys.public_key);
  EXPECT_EQ(ParsePublicKey(text), keys.public_key);
  EXPECT_EQ(ParsePublicKey(" " + text + "\t"), keys.public_key);  // as an ini value may carry it
  // 32 bytes make 44 base64 characters ending in one =, so cutting at 43 drops only the padding.
  // The last row is proper base64, but of the 64-byte secret key, which must not pass for a public
  // one.
  for (const std::string& bad :
       std::vector<std::string>{std::string(), text.substr(1), text + "A", text.substr(0, 43),
                                std::string(44, '*'), ToBase64(keys.secret.data(), 64)}) {
    EXPECT_FALSE(ParsePublicKey(bad).has_value()) << bad;
  }
  EXPECT_EQ(PublicKeyOf(keys.secret), keys.public_key);
}

}  // namespace
}  // namespace kelvane::test
