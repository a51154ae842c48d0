#pragma once
// Every event handler of the window runs through Guarded: an exception that
// leaves a handler is shown in the standard exception box and the program
// carries on. No exception ever crosses Qt's event loop.

#include <QObject>
#include <exception>
#include <utility>

#include "platform/widgets/Application.h"

template <class Body>
void Guarded(Body&& body) noexcept {
  try {
    std::forward<Body>(body)();
  } catch (const std::exception& e) {
    Application::ShowException(e);
  } catch (...) {
    Application::ShowExceptionMessage("不明な例外が発生しました");
  }
}

// Connects a signal of sender to a handler method of receiver, through Guarded.
template <class Sender, class Signal, class Receiver>
QMetaObject::Connection ConnectHandler(Sender* sender, Signal signal, Receiver* receiver,
                                       void (Receiver::*handler)()) {
  return QObject::connect(sender, signal, receiver, [receiver, handler] { Guarded([&] { (receiver->*handler)(); }); });
}
