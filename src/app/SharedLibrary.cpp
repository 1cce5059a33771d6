// SPDX-License-Identifier: Apache-2.0
#include "app/SharedLibrary.h"

#include <dlfcn.h>

#include "app/Error.h"
#include "app/LocaleText.h"

namespace ostrivan {

namespace {

QString lastLoadError() {
    const char* text = dlerror();
    return text ? fromLocaleText(text) : QStringLiteral("原因不明");
}

}  // namespace

SharedLibrary::SharedLibrary(const char* soname, const QString& what) : soname_(soname), what_(what) {
    // RTLD_LOCAL keeps its names out of the way of the host's; it is never closed: libraries such
    // as libcups keep threads and per-thread state that must outlive any one call.
    handle_ = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    if (!handle_)
        throw Error(
            QStringLiteral("无法载入 %1 %2:%3").arg(what_, QString::fromLatin1(soname_), lastLoadError()));
}

void* SharedLibrary::symbol(const char* name) const {
    dlerror();  // a null symbol is only an error when dlerror says so
    void* address = dlsym(handle_, name);
    if (const char* failure = dlerror())
        throw Error(QStringLiteral("无法载入 %1 %2:其中没有函数 %3(%4)")
                        .arg(what_, QString::fromLatin1(soname_), QString::fromLatin1(name),
                             fromLocaleText(failure)));
    return address;
}

}  // namespace ostrivan
