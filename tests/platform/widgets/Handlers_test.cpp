/*
 * Tests ConnectHandler, which links a Qt signal to a slot so that an exception leaving the slot is
 * shown in an error box and the program carries on. MessageBoxRecorder captures the boxes in place
 * of showing them.
 */
#include "platform/widgets/Handlers.h"

#include <gtest/gtest.h>

#include <QPushButton>
#include <stdexcept>

#include "MessageBoxRecorder.h"
#include "platform/Exceptions.h"
#include "platform/WinTypes.h"

namespace {

class Receiver : public QObject {
 public:
  void Throwing() {
    ++calls;
    // EFOpenError for this path is shown as "ファイル /x/a.jpg は開けません." in the first test.
    throw EFOpenError("/x/a.jpg");
  }
  // An int belongs to no exception class, which shows that anything thrown is caught.
  void Unknown() { throw 42; }
  int calls = 0;
};

TEST(HandlersTest, ExceptionLeavingAHandlerIsShownAndTheProgramCarriesOn) {
  Application::SetTitle("Pelorin");
  MessageBoxRecorder boxes;
  QPushButton button;
  Receiver receiver;
  ConnectHandler(&button, &QPushButton::clicked, &receiver, &Receiver::Throwing);
  button.click();
  button.click();
  // The second click still reaches the slot after the first one threw, so the connection survives
  // an exception.
  EXPECT_EQ(receiver.calls, 2);
  ASSERT_EQ(boxes.Boxes().size(), 2u);
  EXPECT_EQ(boxes.Boxes()[0].text, "ファイル /x/a.jpg は開けません.");
  EXPECT_EQ(boxes.Boxes()[0].caption, "Pelorin");
  EXPECT_EQ(boxes.Boxes()[0].flags, MB_ICONERROR | MB_OK);
}

TEST(HandlersTest, ExceptionOfNoKnownClassIsShownToo) {
  MessageBoxRecorder boxes;
  QPushButton button;
  Receiver receiver;
  ConnectHandler(&button, &QPushButton::clicked, &receiver, &Receiver::Unknown);
  button.click();
  EXPECT_EQ(boxes.Boxes().size(), 1u);
}

}  // namespace
