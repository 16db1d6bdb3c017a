/*
 * Checks that grid and chart colour schemes start with the right defaults, survive being stored
 * and read back, and raise an error when the stored bytes are damaged. Named schemes are written
 * and read through the library's functions under HKEY_LOCAL_MACHINE, while a window's default
 * scheme goes through a settings store under HKEY_CURRENT_USER. Some tests also open the registry
 * directly, to compare the stored bytes or to spoil them. The grid tests take their non-default
 * schemes from one helper, whose seed keeps them distinct.
 */
#include "core/ColorSchemes.h"
#include "tests/TempFolder.h"

#include "base/Carrier.h"
#include "platform/Registry.h"
#include "platform/SettingsStore.h"

#include "tests/core/GuiTestApp.h"
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace {

// Each test gets a home of its own, so the key files start absent.
class ColorSchemes : public ::testing::Test {
protected:
    // The temporary home has to be in place before a test touches the registry, because the key
    // files belong to that home.
    void SetUp() override
    {
        GuiTestApp();
        FTemp = std::make_unique<TTempHome>("hv-schemes");
        FHome = FTemp->Path();
    }
    void TearDown() override { FTemp.reset(); }
    std::unique_ptr<TTempHome> FTemp;
    std::string FHome;
};

TEST_F(ColorSchemes, GridSchemeDefaults)
{
    TGridColorScheme s;
    EXPECT_EQ(s.FirstColor, MakeColor(0));
    EXPECT_EQ(s.HeaderColor, MakeColor(0xE1ECE9));
    EXPECT_EQ(s.DataAlignment, TGridColorScheme::taCenter);
    EXPECT_EQ(s.SelectionColor, clHighlight);
    EXPECT_EQ(s.HideSelectionTextColor, clHighlightText);
    EXPECT_EQ(s.CanvasPattern.MoveUpColor, MakeColor(0xDF00));
    EXPECT_EQ(s.CanvasPattern.MoveDownColor, MakeColor(0xFF));
    EXPECT_EQ(s.CanvasPattern.UnchangedColor, MakeColor(0xC0C0C0));
    EXPECT_EQ(s.TextPattern.MoveDownColor, MakeColor(0xFFFFFF));
    EXPECT_TRUE(s.EnabledBlinks && s.ShowGrid);
    EXPECT_EQ(s.Background, MakeColor(0xFFFFFF));
    EXPECT_EQ(s.NegativeColor, MakeColor(0xFF));
    EXPECT_EQ(s.PositiveColor, MakeColor(0xFF00));
    for (const TFont* f : {&s.DataFont, &s.HeaderFont, &s.GroupFont}) {
        EXPECT_EQ(f->Name, "Tahoma");
        EXPECT_EQ(f->Size(), 8);
        EXPECT_EQ(f->Style, TFont::fsBold);
    }
}

// Changes s in place and returns the same object, so a call can be passed straight to a save
// function and s still be compared later. Only FirstColor and the data font size depend on the
// seed: seed 1 gives 0x101010 and size 11, seed 2 gives 0x202020 and size 12.
TGridColorScheme& Changed(TGridColorScheme& s, int seed)
{
    s.FirstColor = MakeColor(0x101010 * seed);
    s.HeaderAlignment = TGridColorScheme::taRightJustify;
    s.ShowGrid = false;
    s.DataFont.Name = "Courier";
    s.DataFont.SetSize(10 + seed);
    s.GroupFont.Style = TFont::fsItalic | TFont::fsUnderline;
    s.CanvasPattern.MoveUpColor = clLime;
    s.TextPattern.UnchangedColor = MakeColor(0x123456);
    return s;
}

TEST_F(ColorSchemes, NamedGridSchemesAreSavedByNameAndReadBack)
{
    TGridColorScheme a, b;
    WriteGridColorSchemeValue("Night", Changed(a, 1));
    WriteGridColorSchemeValue("Day", Changed(b, 2));
    // "Night" was written first, so grid names do not come back in the order of writing, unlike
    // the chart names further down.
    EXPECT_EQ(GetGridColorSchemeNames(), (std::vector<std::string>{"Day", "Night"}));

    TGridColorScheme read;
    ReadGridColorSchemeValue("Night", read);
    EXPECT_TRUE(read == a);
    // The two schemes differ only in FirstColor and the data font size, so the comparison has to
    // look at these.
    EXPECT_FALSE(read == b);
    TGridColorScheme copy;
    copy.Assign(read);
    EXPECT_TRUE(copy == a) << "Assign copies fonts and patterns";

    // A missing value leaves the scheme as it is.
    ReadGridColorSchemeValue("Dusk", read);
    // read still holds "Night" from before, so a reset to the defaults would show here.
    EXPECT_TRUE(read == a);

    // Machine-wide names go to the user's overlay; the machine file stays unwritten.
    EXPECT_TRUE(std::filesystem::exists(RegistryFileName(rfMachineOverlay)));
    EXPECT_FALSE(std::filesystem::exists(RegistryFileName(rfMachine)));

    DeleteGridColorScheme("Night");
    EXPECT_EQ(GetGridColorSchemeNames(), (std::vector<std::string>{"Day"}));
}

TEST_F(ColorSchemes, ChartSchemesKeepTheirPictureOnlyWhenThereIsOne)
{
    TChartColorScheme plain;
    plain.Color = clNavy;
    plain.SessionBreaksMode = TChartColorScheme::sbEndOfDay;
    plain.VLinesStyle = TChartColorScheme::psDashDot;
    plain.FontStyle = TFont::fsBold;
    plain.BackImageType = "TJPEGImage"; // no picture: becomes empty
    WriteChartColorScheme("Plain", plain);
    EXPECT_TRUE(plain.BackImageType.isEmpty());
    {
        TRegistry reg(HKEY_LOCAL_MACHINE);
        ASSERT_TRUE(reg.OpenKeyReadOnly(ChartColorSchemesKey));
        TMemoryStream own;
        // Taken after the save, which has emptied BackImageType in plain itself; taken earlier,
        // the bytes would still carry "TJPEGImage" and differ from the stored ones.
        WritePersistent(own, &plain);
        const std::string stored = reg.ReadBinaryData("Plain");
        EXPECT_EQ(stored, std::string(own.Bytes().begin(), own.Bytes().end())) << "no bitmap bytes";
    }

    TChartColorScheme pictured;
    QImage image(8, 4, QImage::Format_RGB32);
    image.fill(QColor(10, 200, 30));
    // One odd pixel off the centre makes a flipped or shifted picture unequal to the original.
    image.setPixelColor(1, 1, Qt::blue);
    pictured.SetBackImage(image);
    pictured.BackImageTail = true;
    WriteChartColorScheme("Pictured", pictured);
    EXPECT_EQ(pictured.BackImageType, "TBitmap");
    EXPECT_EQ(GetChartColorSchemeNames(), (std::vector<std::string>{"Plain", "Pictured"})) << "stored order";

    TChartColorScheme read;
    ReadChartColorScheme("Pictured", read);
    EXPECT_EQ(read.BackImageType, "TBitmap");
    // The picture may come back in another pixel format, so it is converted before the comparison.
    EXPECT_EQ(read.BackImage().convertToFormat(QImage::Format_RGB32), image);
    EXPECT_TRUE(read.BackImageTail);
    // Reads into the object that still holds the picture of "Pictured", so the read has to clear
    // it and not merely skip it.
    ReadChartColorScheme("Plain", read);
    EXPECT_TRUE(read == plain) << "the picture goes with a scheme that has none";
    EXPECT_TRUE(read.BackImage().isNull());

    DeleteChartColorScheme("Plain");
    EXPECT_EQ(GetChartColorSchemeNames(), (std::vector<std::string>{"Pictured"}));
}

TEST_F(ColorSchemes, WindowDefaultSchemeInTheUserStore)
{
    TSettingsStore store(HKEY_CURRENT_USER, GridColorSchemeStoreKey);
    TGridColorScheme s;
    // A missing scheme is reported by the return value and not by an exception.
    EXPECT_FALSE(LoadGridColorScheme(store, "TQuoteForm", s));
    TGridColorScheme saved;
    SaveGridColorScheme(store, "TQuoteForm", Changed(saved, 3));
    EXPECT_TRUE(LoadGridColorScheme(store, "TQuoteForm", s));
    EXPECT_TRUE(s == saved);
}

TEST_F(ColorSchemes, DamagedValuesRaiseReadErrors)
{
    TRegistry reg(HKEY_LOCAL_MACHINE);
    reg.OpenKey(GridColorSchemesKey, true);
    // The byte 0x08 announces a name of 8 characters, but only the 5 of "TCarr" follow, so the
    // reader runs out of data. The length of 10 is 4 for "TPF0", 1 for the count and 5 for the
    // letters.
    reg.WriteBinaryData("Bad", "TPF0\x08TCarr", 10);
    TGridColorScheme s;
    EXPECT_THROW(ReadGridColorSchemeValue("Bad", s), EReadError);

    TChartColorScheme pictured;
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Qt::red);
    pictured.SetBackImage(image);
    // Saved whole first, so that the value is valid up to the point where it is cut.
    WriteChartColorScheme("Cut", pictured);
    TRegistry chart(HKEY_LOCAL_MACHINE);
    chart.OpenKey(ChartColorSchemesKey, true);
    std::string data = chart.ReadBinaryData("Cut");
    // Takes the last 20 bytes off a value that holds a picture. The read must raise an error and
    // not return with part of the data.
    data.resize(data.size() - 20);
    chart.WriteBinaryData("Cut", data.data(), data.size());
    TChartColorScheme read;
    EXPECT_THROW(ReadChartColorScheme("Cut", read), EReadError);
}

} // namespace
