// Writes a deterministic benchmark corpus of BYTES bytes to stdout:
//   asm    assembly-like source: mnemonics, registers, labels, comments, #numbers
//   data   data tables: db lines of 8 to 16 #numbers and a comment
//   hash   the worst case, made mostly of #numbers
//   prose  plain text with no '#' at all
//   mixed  assembly with every byte the streams treat specially but Ctrl-Z:
//          CR LF and bare CR, NUL, 0xFF, "##", "# x", numbers at line ends
// Lines end in LF, or with crlf after the size in CR LF, as DOS text does;
// the last byte is always an LF.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

unsigned long long state = 0x2545F4914F6CDD1DULL;

unsigned next(unsigned n)
{
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<unsigned>((state >> 33) % n);
}

const char* pick(const char* const* list, unsigned n) { return list[next(n)]; }

std::string number()
{
    static const char digits[] = "0123456789ABCDEFabcdef";
    std::string s = "#";
    for (unsigned i = 0, n = 1 + next(4); i < n; i++)
        s += digits[next(22)];
    return s;
}

const char* const mnemonics[] = {"mov", "add", "sub", "cmp", "jmp", "jne", "je", "call", "push",
                                 "pop", "int", "and", "or", "xor", "shl", "shr", "inc", "dec",
                                 "lea", "test", "loop", "ret", "out", "in"};
const char* const registers[] = {"ax", "bx", "cx", "dx", "si", "di", "bp", "sp", "al", "ah",
                                 "bl", "bh", "cl", "ch", "dl", "dh", "es", "ds"};
const char* const words[] = {"the", "buffer", "is", "copied", "to", "output", "and", "each",
                             "line", "ends", "here", "with", "a", "value", "of", "counter",
                             "when", "done", "loop", "again", "table", "entry", "next", "byte"};

std::string asm_line()
{
    std::string s;
    if (next(5) == 0)
        s += "label" + std::to_string(next(1000)) + ":";
    s += "\t";
    s += pick(mnemonics, 24);
    s += "\t";
    s += pick(registers, 18);
    if (next(3) != 0) {
        s += ",";
        s += next(2) ? number() : pick(registers, 18);
    }
    if (next(3) == 0) {
        s += "\t; ";
        for (unsigned i = 0, n = 1 + next(5); i < n; i++)
            s += std::string(pick(words, 24)) + (i + 1 < n ? " " : "");
    }
    return s + "\n";
}

std::string hash_line()
{
    std::string s;
    for (unsigned i = 0, n = 4 + next(8); i < n; i++)
        s += number() + (next(4) ? "," : "");
    return s + "\n";
}

std::string data_line()
{
    static const char digits[] = "0123456789ABCDEF";
    static unsigned row = 0;
    std::string s = "\tdb\t";
    for (unsigned i = 0, n = 8 + next(9); i < n; i++) {
        s += i ? ",#" : "#";
        s += digits[next(16)];
        s += digits[next(16)];
    }
    return s + "\t; row " + std::to_string(row++) + "\n";
}

std::string prose_line()
{
    std::string s;
    for (unsigned i = 0, n = 6 + next(10); i < n; i++)
        s += std::string(pick(words, 24)) + (i + 1 < n ? (next(8) ? " " : ", ") : ".");
    return s + "\n";
}

std::string mixed_line()
{
    static const char* const odd[] = {"\r", "##", "# x", "\xff", "(NUL)", "#\r1", "\r\r"};
    std::string s = asm_line();
    s.pop_back();
    unsigned k = next(8);
    if (k < 7)
        s.insert(next(static_cast<unsigned>(s.size()) + 1), k == 4 ? std::string(1, '\0') : odd[k]);
    if (next(4) == 0)
        s += number();
    return s + (next(2) ? "\r\n" : "\n");
}

}  // namespace

int main(int argc, char** argv)
{
    bool crlf = argc == 4 && std::strcmp(argv[3], "crlf") == 0;
    if (argc != 3 && !crlf) {
        std::fprintf(stderr, "usage: gen asm|data|hash|prose|mixed BYTES [crlf]\n");
        return 2;
    }
    std::string (*line)() = std::strcmp(argv[1], "hash") == 0    ? hash_line
                            : std::strcmp(argv[1], "data") == 0  ? data_line
                            : std::strcmp(argv[1], "prose") == 0 ? prose_line
                            : std::strcmp(argv[1], "mixed") == 0 ? mixed_line
                                                                 : asm_line;
    unsigned long long want = std::strtoull(argv[2], nullptr, 10), done = 0;
    std::string chunk;
    while (done < want) {
        chunk += line();
        if (crlf && (chunk.size() < 2 || chunk[chunk.size() - 2] != '\r'))
            chunk.insert(chunk.size() - 1, 1, '\r');
        if (chunk.size() >= 65536 || done + chunk.size() >= want) {
            if (done + chunk.size() > want) {
                chunk.resize(want - done);
                chunk.back() = '\n';
                if (crlf && chunk.size() >= 2)
                    chunk[chunk.size() - 2] = '\r';
            }
            std::fwrite(chunk.data(), 1, chunk.size(), stdout);
            done += chunk.size();
            chunk.clear();
        }
    }
    return 0;
}
