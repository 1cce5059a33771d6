/* SPDX-License-Identifier: Apache-2.0 */
#pragma once

namespace ostrivan {

// Qt's own dialogs and buttons (the printer set-up, the file dialog, OK and Cancel of a message
// box) in Simplified Chinese, like the library's windows: Qt's translations packaged with Debian
// (qt6-translations-l10n) are installed once, unless the host has loaded translations of Qt's own
// already. Missing files leave Qt's English; nothing fails. Returns whether Qt now speaks Chinese.
bool installQtTranslations();

}  // namespace ostrivan
