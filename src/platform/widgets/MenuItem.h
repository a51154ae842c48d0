#pragma once
// A menu item whose mark only the program sets: clicking never changes a
// mark by itself (the handlers decide), and setting the mark of a radio item
// clears the marks of the other radio items of its group.

#include <QAction>
#include <QString>
#include <vector>

class QMenu;

class MenuItem {
 public:
  enum class Kind { Radio, Check, Separator };

  // name becomes the action's object name.
  MenuItem(QMenu* menu, const char* name, const QString& caption, Kind kind, bool checked);
  MenuItem(const MenuItem&) = delete;
  MenuItem& operator=(const MenuItem&) = delete;

  bool Checked() const { return checked_; }
  void SetChecked(bool checked);
  Kind ItemKind() const { return kind_; }
  QAction* Action() const { return action_; }

  // Radio items that clear each other; each item of the group lists them all.
  static void MakeRadioGroup(const std::vector<MenuItem*>& items);

 private:
  void Show();

  QAction* action_;
  Kind kind_;
  bool checked_;
  std::vector<MenuItem*> group_;
};
