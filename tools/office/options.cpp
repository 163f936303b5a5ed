/*
 * Turns the argument list into a filled-in Options, or into one error text. The loop splits each
 * flag from its value, checks it and stores it, stopping at the first error. Paths that no flag
 * has set are filled in after the loop from the environment and the build's data folder. Nothing
 * here touches the disk, so a folder that does not exist passes unnoticed.
 */
#include "options.h"

#include <cstdlib>

#include "text.h"

#ifndef KELVANE_DATA_DIR
// Applies when the build defines no folder; being relative, it is resolved against the working
// directory.
#define KELVANE_DATA_DIR "data"
#endif

namespace kelvane::office {

namespace {

// Where state lives unless a flag says otherwise: $KELVANE_OFFICE_HOME, else
// ~/.kelvane-office.
std::filesystem::path StateHome() {
  // A variable that is set but empty counts as unset, so an empty value falls through to the next
  // choice.
  if (const char* home = std::getenv("KELVANE_OFFICE_HOME"); home != nullptr && *home != '\0') {
    return home;
  }
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
    return std::filesystem::path(home) / ".kelvane-office";
  }
  return ".kelvane-office";
}

// Both bounds are inclusive. The value may have been written even when the result is false, so a
// caller must look at the result before using it.
bool ReadNumber(const std::string& text, long long low, long long high, long long& value) {
  return ParseInteger(text, value) && value >= low && value <= high;
}

}  // namespace

// The defaults in parentheses are typed by hand and have to follow the initialisers in Options:
// 67108864, for instance, is its 64u << 20.
std::string HelpText() {
  return R"(Usage: kelvane-office [FLAGS]
       kelvane-office SUBCOMMAND ...

The local head-office server of Kelvane: head-office sign-in (HTTPS), administrator-app
sign-in (HTTPS), and the exchange, address-database and update files (HTTP), on
127.0.0.1 only. Prints "kelvane-office listening http=<p> https=<p> admin=<p>" once all
three listeners are up, then logs one line per request on standard error.

Flags:
  --http-port N        HTTP listener: exchange, address database, update files (18080)
  --https-port N       HTTPS listener for the head-office sign-in "companyload" (18443)
  --admin-port N       HTTPS listener for the administrator-app sign-in "login" (18445)
                       Port 0 picks a free port; the printed line tells which.
  --db FILE            SQLite file with the accounts and their base DBs
                       (default $KELVANE_OFFICE_HOME/office.db, ~/.kelvane-office)
  --cert-dir DIR       the test CA and server certificate; clients trust DIR/ca.pem
                       (default <state folder>/certs)
  --cert-hostname NAME issue the server certificate for NAME only, instead of
                       127.0.0.1 and localhost (to test the client's host-name check)
  --data DIR           folder with legal-dong-codes.csv and apartment-trades-2023-08.csv
                       (default the project's data/)
  --update-dir DIR     files served under /smartupdate/kelvane/ (default
                       <state folder>/update); a missing file answers 404
  --key2-offset N      the number added to YYYYMMDD in key2 (0)
  --demo-password P    password of the demo accounts "demo" and "admin" (demo)
  --fault NAME[:CMD]   switch on a fault, for every request or only for the command
                       CMD ("update" for the update files, "update/NAME" for one of
                       them); repeatable. NAME is one of slow, hang, drip, html500,
                       notjson, truncated, cut, numbers, rows-empty, results-V,
                       records-V, results-V-records-W
  --fault-delay-ms N   delay of the "slow" fault, and the time over which the "drip"
                       fault spreads a body (3000)
  --max-body-bytes N   largest request body accepted; larger ones get 413 (67108864)
  --help               show this text

Updates: sign them with kelvane-sign-update, then serve its output folder with
--update-dir.
)";
}

std::optional<Options> ParseOptions(const std::vector<std::string>& args, std::string& error) {
  Options options;
  bool db_set = false, certs_set = false, data_set = false, update_set = false;
  for (size_t i = 0; i < args.size(); ++i) {
    std::string name = args[i];
    std::optional<std::string> value;
    // Only the first "=" splits, so "--demo-password=a=b" gives the value "a=b". "--db=" gives a
    // value that is present but empty, which differs from no value at all.
    if (size_t equals = name.find('='); StartsWith(name, "--") && equals != std::string::npos) {
      value = name.substr(equals + 1);
      name = name.substr(0, equals);
    }
    if (name == "--help" || name == "-h") {
      // Parsing goes on after --help, so a bad flag later in the list still ends in an error
      // instead of the help text.
      options.help = true;
      continue;
    }
    if (!StartsWith(name, "--")) {
      error = "unexpected argument " + name;
      return std::nullopt;
    }
    if (!value) {
      if (i + 1 >= args.size()) {
        error = name + " needs a value";
        return std::nullopt;
      }
      // The next argument is taken whatever it looks like, which is what lets "--key2-offset -5"
      // pass a negative number. The increment keeps the loop from reading it again as a flag.
      value = args[++i];
    }
    long long number = 0;
    // Stores the port only once it is known to be in range; 0 is allowed and asks for a free port.
    auto port = [&](int& into) {
      if (!ReadNumber(*value, 0, 65535, number)) return false;
      into = static_cast<int>(number);
      return true;
    };
    bool ok = true;
    if (name == "--http-port") {
      ok = port(options.http_port);
    } else if (name == "--https-port") {
      ok = port(options.https_port);
    } else if (name == "--admin-port") {
      ok = port(options.admin_port);
    } else if (name == "--db") {
      options.db = *value;
      // A separate mark rather than a test for an empty path: an empty path given on purpose is
      // not replaced by the default.
      db_set = true;
    } else if (name == "--cert-dir") {
      options.cert_dir = *value;
      certs_set = true;
    } else if (name == "--cert-hostname") {
      options.cert_hostname = *value;
    } else if (name == "--data") {
      options.data_dir = *value;
      data_set = true;
    } else if (name == "--update-dir") {
      options.update_dir = *value;
      update_set = true;
    } else if (name == "--key2-offset") {
      ok = ReadNumber(*value, -100000000, 100000000, options.key2_offset);
    } else if (name == "--demo-password") {
      options.demo_password = *value;
      ok = !value->empty();
    } else if (name == "--fault") {
      // The one flag that accumulates; for the others, the last use wins. The text is not checked
      // here but by Faults::Parse in Serve.
      options.faults.push_back(*value);
    } else if (name == "--fault-delay-ms") {
      ok = ReadNumber(*value, 0, 3600000, number);
      // The cast happens before ok is tested, but a failed check below discards the whole Options.
      options.fault_delay_ms = static_cast<int>(number);
    } else if (name == "--max-body-bytes") {
      ok = ReadNumber(*value, 1024, 1LL << 32, number);
      options.max_body_bytes = static_cast<size_t>(number);
    } else {
      error = "unknown flag " + name;
      return std::nullopt;
    }
    if (!ok) {
      // The value of --demo-password is a secret and is never echoed.
      error = "bad value for " + name + (name == "--demo-password" ? "" : ": " + *value);
      return std::nullopt;
    }
  }
  const std::filesystem::path home = StateHome();
  if (!db_set) options.db = home / "office.db";
  if (!certs_set) options.cert_dir = home / "certs";
  if (!data_set) options.data_dir = KELVANE_DATA_DIR;
  if (!update_set) options.update_dir = home / "update";
  return options;
}

}  // namespace kelvane::office
