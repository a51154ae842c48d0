#pragma once
// Paths and what the extension rule makes of them, shared by the rule's own
// test and the window's drop test.

namespace testcases {

struct ExtensionCase {
  const char* path;
  const char* lowered;
  bool supported;
};

inline const ExtensionCase kExtensionCases[] = {
    {"/p/a.JPG", ".jpg", true},
    {"/p/b.Jpeg", ".jpeg", true},
    {"/p/c.jfif", ".jfif", true},
    {"/p/d.JPE", ".jpe", true},
    {"/p/e.jfi", ".jfi", true},
    {"/p/f.JIF", ".jif", true},
    {"/p/photo.jpg.txt", ".txt", false},
    {"/p/README", "", false},
    {"/p/pics.jpg/readme", "", false},  // the folder's dot is not the file's
    {"/p/.jpg", ".jpg", true},          // the whole name is the extension
    {"/p/name.", ".", false},
    {"/p/a.jpeg2", ".jpeg2", false},
    {"/p/a.PNG", ".png", false},
    {"a.JPG", ".jpg", true},  // relative, as a command line gives it
    {"/p/写真.ＪＰＧ", ".ＪＰＧ", false},  // full-width letters are not lowered
    {"/p/x.JPÉG", ".jpÉg", false},       // only A to Z are lowered
    {"/p/x.\xC3\x89", ".\xC3\x89", false},
    {"", "", false},
};

}  // namespace testcases
