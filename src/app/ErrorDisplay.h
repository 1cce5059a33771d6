/* SPDX-License-Identifier: Apache-2.0 */
#pragma once

#include <QString>
#include <functional>

namespace ostrivan {

// The framework's error display for errors raised in creation and event handlers: a message box
// with the error's own text when windows can be shown, standard error otherwise. Work goes on.
void showErrorMessage(const QString& text);

// The informational message box (an OK button), shown the same way.
void showInfoMessage(const QString& text);

// Tests capture what would be shown; pass an empty function to restore the real display.
using MessageSink = std::function<void(const QString& text, bool isError)>;
void setMessageSink(MessageSink sink);

}  // namespace ostrivan
