/*
 * Wraps a checkable QAction whose mark follows checked_ and not clicks: Show undoes every toggle,
 * and SetChecked changes checked_ first and then the action.
 */
#include "platform/widgets/MenuItem.h"

#include <QMenu>
#include <QSignalBlocker>

MenuItem::MenuItem(QMenu* menu, const char* name, const QString& caption, Kind kind, bool checked)
    : kind_(kind), checked_(checked) {
  if (kind == Kind::Separator) {
    action_ = menu->addSeparator();
    action_->setObjectName(QLatin1String(name));
    // A separator never carries a mark, and Show returns early for it.
    checked_ = false;
    return;
  }
  action_ = menu->addAction(caption);
  action_->setObjectName(QLatin1String(name));
  action_->setCheckable(true);
  // The click toggles the action before anyone hears of it; put back the mark
  // we hold, so that only the handlers change marks.
  QObject::connect(action_, &QAction::toggled, action_, [this] { Show(); });
  Show();
}

void MenuItem::SetChecked(bool checked) {
  if (checked == checked_) return;
  checked_ = checked;
  if (checked && kind_ == Kind::Radio) {
    for (MenuItem* other : group_) {
      if (other != this && other->checked_) {
        other->checked_ = false;
        other->Show();
      }
    }
  }
  Show();
}

void MenuItem::MakeRadioGroup(const std::vector<MenuItem*>& items) {
  // Each item gets a copy of the whole list, itself included, which SetChecked skips.
  for (MenuItem* item : items) item->group_ = items;
}

void MenuItem::Show() {
  if (kind_ == Kind::Separator || action_->isChecked() == checked_) return;
  // Blocking the signal keeps the correction from emitting toggled again, to this lambda or to any
  // other handler.
  QSignalBlocker block(action_);
  action_->setChecked(checked_);
}
