// The address catalogue and the zone address lists, built once at start-up from the
// public data in data/ (see data/README.md).
//
// Catalogue (legal-dong-codes.csv, rows in force): every town (동/읍/면) and village (리)
// with its region (sido), city/district/county (gugun), town (dong) and village (ri).
// Levels come from the code: [0:2] region, [2:5] gugun, [5:8] town, [8:10] village. The
// gugun is the gugun row's name without the region ("수원시 장안구" takes two words);
// Sejong has no gugun row of its own, so its gugun is empty. Identifiers handed out:
// admsrl = the 10-digit legal-dong code, code = its first five digits (the city/district
// part that road-name codes begin with), dongsrl = digits [5:8] (the town's serial).
//
// Zone lists (apartment-trades-2023-08.csv): each complex (단지명 + 번지) once per town or
// village, named the way the catalogue names the place (the trade file writes
// "고양덕양구" for "고양시 덕양구" and the newer "강원특별자치도" for "강원도").
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace kelvane::office {

struct Town {
  std::string admsrl;  // 10-digit legal-dong code
  std::string sido;
  std::string gugun;
  std::string dong;
  std::string ri;         // empty for a town row
  bool township = false;  // the town is a 읍 or 면 (road-name dongtype "1")
};

struct Complex {
  std::string apt;       // 단지명
  std::string bunji;     // lot number, "18-16"
  std::string road;      // road name, empty when the trade file has none
  std::string building;  // building number on that road
};

struct ListedComplex {
  const Complex* complex;
  std::string township;  // the complex's 읍/면, empty when its town is a 동
};

class Catalogue {
 public:
  // Throws std::runtime_error when a data file is missing or malformed.
  static Catalogue Load(const std::filesystem::path& data_dir);

  // Towns whose gugun matches `text` (every blank-separated word must occur in the region
  // or the gugun name, at least one in the gugun name; for Sejong the region stands in for
  // the empty gugun). Lot-number mode lists towns and villages, road-name mode towns only.
  // Catalogue order (by code).
  std::vector<const Town*> Search(std::string_view text, bool road) const;

  // Complexes of a lot-number zone; an empty `dong` or `ri` takes every town or village
  // below the level given. Sorted by complex name, then lot number.
  std::vector<ListedComplex> LotNumberList(std::string_view sido, std::string_view gugun,
                                           std::string_view dong, std::string_view ri) const;
  // Complexes with a road address in a road-name zone. A zone whose town is empty is the
  // zone that the search makes of a gugun's 읍/면 (dongtype "1"): every township of it.
  std::vector<ListedComplex> RoadList(std::string_view sido, std::string_view gugun,
                                      std::string_view dong) const;

  size_t town_count() const { return towns_.size(); }
  size_t complex_count() const;

 private:
  struct Place {
    std::string sido, gugun, dong, ri;
    bool township = false;
    std::vector<Complex> complexes;
  };
  std::vector<Town> towns_;
  std::vector<Place> places_;
};

}  // namespace kelvane::office
