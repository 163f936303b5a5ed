/*
 * Turns the legal-dong CSV and the apartment trades CSV into two in-memory tables, towns and
 * places with their complexes, and answers queries by scanning them. Loading has a fixed order:
 * the towns come first, because the index of gugun names built from them decides how each trade
 * row is split and named. The search scans the towns and the two list functions scan the places.
 * Both hand back pointers into the catalogue's own vectors, which hold only while the catalogue
 * lives and its tables stay unchanged.
 */
#include "catalogue.h"

#include <algorithm>
#include <map>
#include <stdexcept>
#include <tuple>
#include <unordered_map>

#include "csv.h"
#include "text.h"

namespace kelvane::office {

namespace {

bool IsTownship(std::string_view dong) { return EndsWith(dong, "읍") || EndsWith(dong, "면"); }

std::string LastWord(std::string_view name) {
  std::vector<std::string> words = Words(name);
  return words.empty() ? std::string() : words.back();
}

// Region names that changed between the two data sets, either way round.
const std::pair<const char*, const char*> kRegionRenames[] = {
    {"강원특별자치도", "강원도"},
    {"전북특별자치도", "전라북도"},
};

// The gugun of a two-word city district as the trade file writes it: "고양시 덕양구" ->
// "고양덕양구".
std::string JoinedCityDistrict(const std::string& gugun) {
  std::vector<std::string> words = Words(gugun);
  // Only a two-word name whose first word ends in 시 is joined. Anything else comes back unchanged,
  // so the second emplace in Load then adds nothing.
  if (words.size() != 2 || !EndsWith(words[0], "시")) return gugun;
  return words[0].substr(0, words[0].size() - std::string_view("시").size()) + words[1];
}

// Works in two passes, since the region and gugun of a town are separate rows that may stand
// anywhere in the file: first the names by code, then the towns in code order. A town whose gugun
// row is not in force is left out, and so is a village whose town row is missing.
std::vector<Town> LoadTowns(const std::filesystem::path& file) {
  std::unordered_map<std::string, std::string> names;  // code -> full name, rows in force
  std::vector<std::string> codes;
  ReadCsv(file, {"법정동코드", "법정동명", "폐지여부"}, [&](const std::vector<std::string>& row) {
    if (row[2] != "존재" || row[0].size() != 10) return;
    names.emplace(row[0], Trim(row[1]));
    codes.push_back(row[0]);
  });
  std::sort(codes.begin(), codes.end());
  std::vector<Town> towns;
  for (const std::string& code : codes) {
    if (code.compare(5, 3, "000") == 0) continue;  // a region or gugun row
    // Parents are found by zero-filling the code: 1234510100 looks up 1234500000 for its gugun and
    // 1200000000 for its region.
    auto gugun_row = names.find(code.substr(0, 5) + "00000");
    if (gugun_row == names.end()) continue;
    Town town;
    town.admsrl = code;
    auto sido_row = names.find(code.substr(0, 2) + "00000000");
    // Without a separate region row, the name of the gugun row serves as the region and the gugun
    // stays empty.
    if (sido_row != names.end() && gugun_row->first != sido_row->first) {
      town.sido = sido_row->second;
      // The gugun row repeats the region: "경기도 수원시 장안구" less "경기도" leaves "수원시 장안구", which
      // LastWord would cut down to "장안구".
      town.gugun = StartsWith(gugun_row->second, sido_row->second)
                       ? Trim(std::string_view(gugun_row->second).substr(sido_row->second.size()))
                       : LastWord(gugun_row->second);
    } else {
      town.sido = gugun_row->second;  // a region without districts (Sejong)
    }
    if (code.compare(8, 2, "00") == 0) {
      town.dong = LastWord(names.at(code));
    } else {
      auto dong_row = names.find(code.substr(0, 8) + "00");
      if (dong_row == names.end()) continue;
      town.dong = LastWord(dong_row->second);
      town.ri = LastWord(names.at(code));
    }
    town.township = IsTownship(town.dong);
    towns.push_back(std::move(town));
  }
  return towns;
}

bool Contains(std::string_view text, std::string_view word) {
  return text.find(word) != std::string_view::npos;
}

// Road names come as "경강로2539번길 8": the last word is the building number. A lone
// number is a building number whose road the trade file lost.
void SplitRoadAddress(const std::string& address, Complex& complex) {
  // The road must be empty on entry, as the words are appended to it. "경강로2539번길 8" gives that
  // road and building "8"; a lone "8" gives only the building, so Load still treats the road as
  // missing.
  std::vector<std::string> words = Words(address);
  if (words.empty()) return;
  bool last_is_number = std::all_of(words.back().begin(), words.back().end(),
                                    [](char c) { return (c >= '0' && c <= '9') || c == '-'; });
  if (!last_is_number) {
    complex.road = Trim(address);
    return;
  }
  complex.building = words.back();
  words.pop_back();
  for (const std::string& word : words) {
    if (!complex.road.empty()) complex.road += ' ';
    complex.road += word;
  }
}

}  // namespace

Catalogue Catalogue::Load(const std::filesystem::path& data_dir) {
  Catalogue catalogue;
  catalogue.towns_ = LoadTowns(data_dir / "legal-dong-codes.csv");

  // Region -> its gugun names, as the catalogue writes them and as the trade file does.
  std::map<std::string, std::map<std::string, std::string>> guguns;
  // Both spellings lead to the catalogue's own, so "고양덕양구" is found and stored as "고양시 덕양구".
  for (const Town& town : catalogue.towns_) {
    auto& of_region = guguns[town.sido];
    of_region.emplace(town.gugun, town.gugun);
    of_region.emplace(JoinedCityDistrict(town.gugun), town.gugun);
  }

  // Holds indexes, not pointers, because places_ reallocates as it grows.
  std::map<std::vector<std::string>, size_t> place_index;
  // (place, 단지명, 번지) -> index in the place's complexes
  std::map<std::tuple<size_t, std::string, std::string>, size_t> seen;
  ReadCsv(data_dir / "apartment-trades-2023-08.csv", {"시군구", "번지", "단지명", "도로명"},
          [&](const std::vector<std::string>& row) {
            std::vector<std::string> words = Words(row[0]);
            if (words.size() < 2) return;
            std::string sido = words[0];
            // A renamed region is swapped only when the catalogue lacks the trade file's spelling
            // and has the other one.
            if (!guguns.count(sido)) {
              for (auto [one, other] : kRegionRenames) {
                if (sido == one && guguns.count(other))
                  sido = other;
                else if (sido == other && guguns.count(one))
                  sido = one;
              }
            }
            // Index of the word that holds the town; it moves past as many words as the gugun
            // took.
            size_t next = 1;
            std::string gugun;
            auto region = guguns.find(sido);
            bool found = false;
            if (region != guguns.end()) {
              // Two words are tried first, and only when a town can still follow: region, city,
              // district and town make four.
              if (words.size() >= 4) {
                auto two = region->second.find(words[1] + " " + words[2]);
                if (two != region->second.end()) {
                  gugun = two->second;
                  next = 3;
                  found = true;
                }
              }
              if (!found) {
                auto one = region->second.find(words[1]);
                if (one != region->second.end() && !one->first.empty()) {
                  gugun = one->second;
                  next = 2;
                  found = true;
                } else if (region->second.count("")) {
                  found = true;  // Sejong: the town follows the region directly
                }
              }
            }
            if (!found) {
              // An unknown gugun is kept as the trade file spells it, one word long.
              gugun = words[1];
              next = 2;
            }
            if (next >= words.size()) return;
            std::vector<std::string> key = {sido, gugun, words[next],
                                            next + 1 < words.size() ? words[next + 1] : ""};
            // A known key keeps its index. A new one gets the index that the push_back below
            // fills, so the two steps must stay together.
            auto [at, added] = place_index.emplace(key, catalogue.places_.size());
            if (added) {
              Place place{key[0], key[1], key[2], key[3], IsTownship(key[2]), {}};
              catalogue.places_.push_back(std::move(place));
            }
            std::string apt = Trim(row[2]);
            std::string bunji = Trim(row[1]);
            if (apt.empty()) return;
            std::vector<Complex>& complexes = catalogue.places_[at->second].complexes;
            // The same name on another lot number is another complex. Here too the stored index is
            // the slot about to be filled.
            auto [known, first] =
                seen.emplace(std::make_tuple(at->second, apt, bunji), complexes.size());
            if (!first) {
              // Later trades of a complex only fill in a road address the first one lacked.
              Complex& complex = complexes[known->second];
              if (complex.road.empty()) SplitRoadAddress(row[3], complex);
              return;
            }
            Complex complex{apt, bunji, "", ""};
            SplitRoadAddress(row[3], complex);
            complexes.push_back(std::move(complex));
          });
  if (catalogue.towns_.empty() || catalogue.places_.empty()) {
    throw std::runtime_error("the address data in " + data_dir.string() + " holds no rows");
  }
  return catalogue;
}

size_t Catalogue::complex_count() const {
  size_t count = 0;
  for (const Place& place : places_) count += place.complexes.size();
  return count;
}

std::vector<const Town*> Catalogue::Search(std::string_view text, bool road) const {
  std::vector<const Town*> found;
  std::vector<std::string> words = Words(text);
  if (words.empty()) return found;
  for (const Town& town : towns_) {
    if (road && !town.ri.empty()) continue;
    const std::string& gugun = town.gugun.empty() ? town.sido : town.gugun;
    bool in_gugun = false;
    bool all = true;
    // With "경기 수원" the first word is met by the region "경기도" and the second by the gugun "수원시
    // 장안구", so the town matches; "경기" alone fails for want of a word in the gugun.
    for (const std::string& word : words) {
      bool here = Contains(gugun, word);
      in_gugun = in_gugun || here;
      all = all && (here || Contains(town.sido, word));
    }
    if (in_gugun && all) found.push_back(&town);
  }
  return found;
}

namespace {
void SortComplexes(std::vector<ListedComplex>& list) {
  // Strings compare by bytes, so lot "18-16" comes before "2". Entries equal in both keys, which
  // can come from different places, keep the order of the places.
  std::stable_sort(list.begin(), list.end(), [](const ListedComplex& a, const ListedComplex& b) {
    if (a.complex->apt != b.complex->apt) return a.complex->apt < b.complex->apt;
    return a.complex->bunji < b.complex->bunji;
  });
}
}  // namespace

std::vector<ListedComplex> Catalogue::LotNumberList(std::string_view sido, std::string_view gugun,
                                                    std::string_view dong,
                                                    std::string_view ri) const {
  std::vector<ListedComplex> list;
  for (const Place& place : places_) {
    if (place.sido != sido || place.gugun != gugun) continue;
    if (!dong.empty() && place.dong != dong) continue;
    if (!ri.empty() && place.ri != ri) continue;
    for (const Complex& complex : place.complexes) {
      list.push_back({&complex, place.township ? place.dong : std::string()});
    }
  }
  SortComplexes(list);
  return list;
}

std::vector<ListedComplex> Catalogue::RoadList(std::string_view sido, std::string_view gugun,
                                               std::string_view dong) const {
  std::vector<ListedComplex> list;
  for (const Place& place : places_) {
    if (place.sido != sido || place.gugun != gugun) continue;
    // An empty town selects the townships of the gugun and leaves out its 동, unlike LotNumberList,
    // where it takes both.
    if (dong.empty() ? !place.township : place.dong != dong) continue;
    for (const Complex& complex : place.complexes) {
      if (complex.road.empty()) continue;  // no road address to list
      list.push_back({&complex, place.township ? place.dong : std::string()});
    }
  }
  SortComplexes(list);
  return list;
}

}  // namespace kelvane::office
