// HEXSUF.COM under DOSBox: the same bytes and errorlevel 255 as on Linux,
// all cases in one DOSBox session. Built only where configure found both:
// elsewhere CTest lists the test as not run, with why.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "cases.h"
#include "harness.h"
#include "model.h"

namespace {

namespace fs = std::filesystem;

void put_file(const fs::path& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string get_file(const fs::path& path)
{
    return read_file(path.string());
}

TEST(Dos, SameBytesAndErrorlevelUnderDosbox)
{
    fs::path dir = fs::path(test_folder()) / "dos";
    fs::create_directory(dir);
    fs::copy_file(HEXSUF_COM, dir / "HEXSUF.COM");
    std::vector<Case> cases = cases_across_buffers();
    std::string batch = "@ECHO OFF\r\n";
    for (size_t i = 0; i < cases.size(); i++) {
        std::string n = std::to_string(i);
        put_file(dir / ("IN" + n + ".TXT"), cases[i].in);
        batch += "HEXSUF.COM < IN" + n + ".TXT > OUT" + n + ".TXT\r\n";
        batch += "IF ERRORLEVEL 255 ECHO 255 > RC" + n + ".TXT\r\n";
    }
    // Output to a character device takes the unbuffered path.
    batch += "HEXSUF.COM < IN0.TXT > NUL\r\nIF ERRORLEVEL 255 ECHO 255 > RCNUL.TXT\r\n";
    // An environment block of 32686 bytes, near the largest that DOSBox
    // passes on (its EXEC refuses 32765 and more, so a block over the
    // program's limit of 32767 cannot be made here), is read to its end.
    fs::copy_file(BIGENV_COM, dir / "BIGENV.COM");
    batch += "BIGENV.COM 32686 < IN0.TXT > OUTENV.TXT\r\nIF ERRORLEVEL 255 ECHO 255 > RCENV.TXT\r\n";
    // LOADFIX takes all but a few KiB of what is free, and leaves the
    // program a block just short of what it needs (5,152 bytes), with SP
    // still at FFFEh: it must refuse to start. With 1 KiB more it runs.
    // LOADFIX's own lines go to the same output, and its errorlevel is its
    // own.
    batch += "LOADFIX -628 HEXSUF.COM < IN0.TXT > OUTSMALL.TXT\r\n";
    batch += "LOADFIX -627 HEXSUF.COM < IN0.TXT > OUTFITS.TXT\r\n";
    put_file(dir / "RUN.BAT", batch);
    put_file(dir / "dosbox.conf",
             "[sdl]\noutput=surface\n[cpu]\ncycles=max\n[mixer]\nnosound=true\n"
             "[dos]\nxms=false\nems=false\numb=false\n");
    fs::create_directory(dir / "home");
    // DOSBox's mount takes a name in double quotes as one word, spaces and all.
    std::string cmd = "cd " + shell_quoted(dir.string()) + " && HOME=" + shell_quoted((dir / "home").string()) +
                      " SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout 120 " + shell_quoted(DOSBOX) +
                      " -conf dosbox.conf -c " + shell_quoted("mount c \"" + dir.string() + "\"") +
                      " -c c: -c 'CALL RUN.BAT' -c exit >dosbox.log 2>&1";
    std::system(cmd.c_str());  // DOSBox's own status says nothing; the files do

    for (size_t i = 0; i < cases.size(); i++) {
        std::string n = std::to_string(i);
        EXPECT_EQ(get_file(dir / ("OUT" + n + ".TXT")), cases[i].out) << cases[i].name;
        EXPECT_EQ(get_file(dir / ("RC" + n + ".TXT")), "255\r\n") << cases[i].name;
    }
    EXPECT_EQ(get_file(dir / "RCNUL.TXT"), "255\r\n") << "output to NUL";
    EXPECT_EQ(get_file(dir / "OUTENV.TXT"), cases[0].out) << "a large environment";
    EXPECT_EQ(get_file(dir / "RCENV.TXT"), "255\r\n") << "a large environment";
    std::string small = get_file(dir / "OUTSMALL.TXT"), fits = get_file(dir / "OUTFITS.TXT");
    EXPECT_NE(small.find("628 kb allocated"), std::string::npos) << small;
    EXPECT_EQ(small.find(cases[0].out), std::string::npos) << "ran in a block too small for it: " << small;
    EXPECT_NE(fits.find("627 kb allocated.\r\n" + cases[0].out), std::string::npos) << fits;
}

}  // namespace
