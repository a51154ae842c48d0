#pragma once
// The output folder for every mode, both subfolder settings and the list
// states that matter, shared by the destination's own test and the
// window's display test.

#include <cstdint>

namespace testcases {

// Empty, a file in a folder, a file in the root, a relative name without a
// folder ("" is the empty list).
inline const char* const kDisplayLists[4] = {"", "/photos/a.jpg", "/a.jpg", "a.jpg"};
inline constexpr const char* kDisplayDesktop = "/home/u/Desktop";
inline constexpr const char* kDisplayDesignated = "/data/out";

struct DisplayMode {
  std::int32_t mode;  // as stored
  const char* folders[4];  // per list state, without the subfolder
};

inline const DisplayMode kDisplayModes[] = {
    {0, {"", "", "", ""}},
    {1, {"/home/u/Desktop", "/home/u/Desktop", "/home/u/Desktop", "/home/u/Desktop"}},
    {2, {"", "/photos", "/", ""}},
    {3, {"/data/out", "/data/out", "/data/out", "/data/out"}},
    {7, {"", "", "", ""}},  // a hand-edited mode
    {-1, {"", "", "", ""}},
};

}  // namespace testcases
