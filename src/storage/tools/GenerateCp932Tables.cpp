// Writes the code page 932 lookup tables, as the platform's converter gives them, as a C++ source
// file that defines cp932::tables::Compiled(). The build runs it and compiles its output into the
// storage library:
//   penoka_cp932_tables <output.cpp>
#include <cstdio>
#include <span>
#include <string>

#include "storage/Cp932Tables.h"
#include "storage/tools/WriteOutput.h"

namespace {

using cp932::tables::kPageSize;
using cp932::tables::Tables;

// Appends the values, a fixed number of them per line, each line indented by `indent`.
template <typename T>
void AppendValues(std::string& out, std::span<const T> values, int perLine, int digits,
                  const char* indent) {
    char number[32];
    for (size_t i = 0; i < values.size(); ++i) {
        if (i % perLine == 0)
            out += indent;
        std::snprintf(number, sizeof number, "0x%0*llX,", digits,
                      static_cast<unsigned long long>(values[i]));
        out += number;
        out += (i % perLine == size_t(perLine - 1) || i + 1 == values.size()) ? "\n" : " ";
    }
}

// Appends the values as the initializer of one member of Tables.
template <typename T, size_t N>
void AppendArray(std::string& out, const char* member, const std::array<T, N>& values, int perLine,
                 int digits) {
    out += "    // ";
    out += member;
    out += "\n    {{\n";
    AppendValues(out, std::span<const T>(values), perLine, digits, "        ");
    out += "    }},\n";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output.cpp>\n", argv[0]);
        return 2;
    }
    const std::unique_ptr<Tables> t = cp932::tables::BuildFromPlatform();

    std::string out;
    out.reserve(1 << 20);
    out +=
        "// Written by penoka_cp932_tables from the platform's code page 932 converter at build "
        "time.\n"
        "#include \"storage/Cp932Tables.h\"\n\n"
        "namespace cp932::tables {\n\n"
        "namespace {\n\n"
        "constexpr Tables kCompiled = {\n";
    AppendArray(out, "single", t->single, 16, 4);
    AppendArray(out, "isPair", t->isPair, 4, 16);
    AppendArray(out, "pairStart", t->pairStart, 16, 4);
    AppendArray(out, "encodeStart", t->encodeStart, 16, 4);
    out += "    // pageCount\n    " + std::to_string(t->pageCount) + ",\n";
    // The pages in use; the rest of the array is zero.
    out += "    // pages\n    {{\n";
    AppendValues(out, std::span<const char16_t>(t->pages.data(), size_t(t->pageCount) * kPageSize),
                 16, 4, "        ");
    out +=
        "    }},\n"
        "};\n\n"
        "}  // namespace\n\n"
        "const Tables& Compiled() {\n"
        "    return kCompiled;\n"
        "}\n\n"
        "}  // namespace cp932::tables\n";

    return WriteOutput(argv[1], out);
}
