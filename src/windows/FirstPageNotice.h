/* SPDX-License-Identifier: Apache-2.0 */
#pragma once

namespace ostrivan::windows {

// For a program that times a preview from outside (the designer's benchmark runs the template
// viewer as a program of its own): with the environment variable OSTRIVAN_FIRST_PAGE_NOTICE set to
// 1, the first page a preview window paints is announced once on standard error,
//   ostrivan: 第一页已显示 MS [TIMES]
// MS the milliseconds since the library was loaded into the program; with OSTRIVAN_TRACE on, TIMES
// the call's times so far (CallTrace::times(): its total, connect, query, layout). Nothing is
// written without the variable.
class FirstPageNotice {
public:
    // A page (not a thumbnail) has just been painted on the screen.
    static void pagePainted();
};

}  // namespace ostrivan::windows
