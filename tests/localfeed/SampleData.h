#pragma once
// The sample data of the sample-data maker, written once per test program
// into a scratch folder: <root>/MetaStock and <root>/CSI.
#include "TestFolders.h"
#include "../SampleDataCache.h"

#include <QApplication>

#include <cstdlib>
#include <stdexcept>
#include <string>

namespace localfeed::test {

inline const std::string& SampleData()
{
    static TTempFolder* folder = nullptr;
    static std::string root;
    if (!folder) {
        folder = new TTempFolder; // lives until the program ends
        root = folder->Path();
        if (!MakeSampleData(HV_SAMPLE_MAKER, root))
            throw std::runtime_error("the sample-data maker failed");
    }
    return root;
}

inline std::string SampleMetaStock()
{
    return SampleData() + "/MetaStock";
}
inline std::string SampleCSI()
{
    return SampleData() + "/CSI";
}

// The application object the widget tests need, made once.
inline QApplication& TestApplication()
{
    static int argc = 1;
    static char name[] = "tests_localfeed";
    static char* argv[] = {name, nullptr};
    static QApplication* app =
        QApplication::instance() ? static_cast<QApplication*>(QApplication::instance()) : new QApplication(argc, argv);
    return *app;
}

} // namespace localfeed::test
