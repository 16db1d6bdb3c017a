/*
 * Checks path lookup for the running program and the library, then file listing by mask against a
 * real temporary folder.
 */
#include "base/ModuleFiles.h"
#include "tests/TempFolder.h"

#include <gtest/gtest.h>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

TEST(ModuleHelpers, PathsOfTheProgramAndThisLibrary)
{
    const std::string program = ModuleFileName(nullptr);
    EXPECT_NE(program.find("tests_base"), std::string::npos);
    const std::string lib = ModuleFileName(ThisModule);
    EXPECT_NE(lib.find("libbase"), std::string::npos);
    const std::string dir = ModuleDirectory(ThisModule);
    EXPECT_EQ(dir.back(), '/');
    EXPECT_EQ(lib.substr(0, dir.size()), dir);
}

TEST(ListFiles, MaskMatchesFilesAndFoldersCaseInsensitively)
{
    TTempFolder temp("hvlist");
    const std::string& dir = temp.Path();
    for (const char* name : {"A.DAT", "b.dat", "c.txt", ".hidden.dat"})
        std::ofstream(dir + "/" + name) << "x";
    mkdir((dir + "/sub.dat").c_str(), 0700);
    // An entry already in the list shows that ListFiles appends and leaves clearing to the caller.
    std::vector<std::string> list{"kept"};
    ListFiles(dir, "*.dat", list);
    // The order is by byte value: '.' before 'A' before 'b' before 's'.
    EXPECT_EQ(list, (std::vector<std::string>{"kept", dir + "/.hidden.dat", dir + "/A.DAT", dir + "/b.dat",
                                              dir + "/sub.dat"}));
    list.clear();
    // The trailing slash must not be doubled in the results. All five names contain a dot, so
    // "*.*" takes them all.
    ListFiles(dir + "/", "*.*", list);
    EXPECT_EQ(list.size(), 5u);
    EXPECT_EQ(list[0], dir + "/.hidden.dat");
    list.clear();
    ListFiles(dir + "/missing", "*", list);
    EXPECT_TRUE(list.empty());
    for (const char* name : {"A.DAT", "b.dat", "c.txt", ".hidden.dat"})
        unlink((dir + "/" + name).c_str());
    // rmdir removes only empty folders, so the files go first and the outer folder last.
    rmdir((dir + "/sub.dat").c_str());
    rmdir(dir.c_str());
}
