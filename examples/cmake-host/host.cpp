// SPDX-License-Identifier: Apache-2.0
// A host in C++: prints one work order through the report template or the built-in list, as the
// INI file says, and checks that the library it runs with is the one it was built for.
//     cmake_host ID INI-FILE [DATA-LINK-FILE]
// The arguments are passed as they are: ASCII ids and paths are the same in GBK.
#include <ostrivan.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

namespace {

// One host string, freed when it goes out of scope.
struct HostStringFree {
    void operator()(char* text) const { ostrivan_string_free(text); }
};
using HostString = std::unique_ptr<char, HostStringFree>;

HostString hostString(const char* gbk) { return HostString(ostrivan_string_new(gbk)); }

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3 || argc > 4) {
        std::fprintf(stderr, "usage: cmake_host ID INI-FILE [DATA-LINK-FILE]\n");
        return 2;
    }
    // The major version is the ABI; a later minor version of the library is fine.
    const std::string built = std::to_string(OSTRIVAN_VERSION_MAJOR) + ".";
    if (std::strncmp(ostrivan_version(), built.c_str(), built.size()) != 0) {
        std::fprintf(stderr, "cmake_host: built for libOstrivan %d, runs with %s\n", OSTRIVAN_VERSION_MAJOR,
                     ostrivan_version());
        return 2;
    }
    const HostString kind = hostString("0"), id = hostString(argv[1]), mode = hostString("0"),
                     ini = hostString(argv[2]), udl = hostString(argc > 3 ? argv[3] : "");
    if (!kind || !id || !mode || !ini || !udl) return 2;
    char result[8] = "";
    if (!printfixsend2(kind.get(), id.get(), mode.get(), ini.get(), result, udl.get())) {
        std::fprintf(stderr, "printfixsend2 failed: %s\n", ostrivan_last_error());
        return 1;
    }
    std::printf("%s\n", result);
    return 0;
}
