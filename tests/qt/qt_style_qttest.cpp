// The mappers of the Qt screen: colour strings to palette colours, font texts
// to Qt fonts, captions to Qt hot keys, bitmap names to files, keys to codes.
#include <gtest/gtest.h>

#include <QFile>
#include <QFontDatabase>
#include <QImage>
#include <QTemporaryDir>

#include "platform/qt/qt_keys.h"
#include "platform/qt/qt_style.h"

using namespace corvenzia;

namespace {

std::string rgb(const std::optional<QColor>& c) {
    if (!c) return "none";
    return std::to_string(c->red()) + "," + std::to_string(c->green()) + "," +
           std::to_string(c->blue());
}

struct ColourCase {
    const char* spec;
    const char* foreground;
    const char* background;
};

TEST(QtColours, TextModeAndRgbPairsMapToThePalette) {
    const ColourCase cases[] = {
        {"B+/G", "0,0,255", "0,128,0"},
        {"RB+/B*", "255,0,255", "0,0,255"},  // "*" brightens the background
        {"GR+/G", "255,255,0", "0,128,0"},
        {"W+/BG", "255,255,255", "0,128,128"},
        {"N/N", "0,0,0", "0,0,0"},
        {"N/RB", "0,0,0", "128,0,128"},
        {"W/R", "192,192,192", "128,0,0"},
        {"n+/gr", "128,128,128", "128,128,0"},  // case does not matter
        {"[0-0-0]/[255-255-0]", "0,0,0", "255,255,0"},
        {"[12-34-56]/W+", "12,34,56", "255,255,255"},
        {"G+", "0,255,0", "none"},  // no background given
        {"/B", "none", "0,0,128"},
        {"X/Q", "none", "none"},              // unknown letters
        {"[256-0-0]/[1-2]", "none", "none"},  // out of range, incomplete
        {"", "none", "none"},
    };
    for (const auto& c : cases) {
        ColourPair p = parseColour(c.spec);
        EXPECT_EQ(rgb(p.foreground), c.foreground) << c.spec;
        EXPECT_EQ(rgb(p.background), c.background) << c.spec;
    }
}

TEST(QtFonts, SizeFaceAndStyleAreRead) {
    struct Case {
        const char* spec;
        int points;
        const char* face;
        bool bold;
    };
    const Case cases[] = {
        {"9.Tahoma", 9, "Tahoma", false},
        {"14.ARIAL BOLD", 14, "ARIAL", true},
        {"10.tahoma", 10, "tahoma", false},
        {"8", 8, "", false},
        {" 12.Times New Roman ", 12, "Times New Roman", false},
    };
    for (const auto& c : cases) {
        auto f = parseFont(c.spec);
        ASSERT_TRUE(f) << c.spec;
        EXPECT_EQ(f->points, c.points) << c.spec;
        EXPECT_EQ(f->face.toStdString(), c.face) << c.spec;
        EXPECT_EQ(f->bold, c.bold) << c.spec;
    }
    for (const char* bad : {"", "Tahoma", "x.Arial", "0.Arial", "-3"})
        EXPECT_FALSE(parseFont(bad)) << bad;
}

TEST(QtFonts, SizesArePixelsOfTheWindowsAndMissingFacesFallBack) {
    EXPECT_EQ(pixelsForPoints(9), 12);
    EXPECT_EQ(pixelsForPoints(8), 11);
    EXPECT_EQ(pixelsForPoints(14), 19);

    QFont font = fontFor(*parseFont("14.ARIAL BOLD"), QFont());
    EXPECT_EQ(font.pixelSize(), 19);
    EXPECT_TRUE(font.bold());
    // Whatever is installed, the face resolves to a family that exists.
    const QStringList installed = QFontDatabase::families();
    for (const char* face : {"Tahoma", "ARIAL", "MS Sans Serif", "No Such Face"}) {
        QString family = resolveFontFamily(face);
        EXPECT_FALSE(family.isEmpty()) << face;
        if (!installed.isEmpty()) {
            EXPECT_TRUE(installed.contains(family)) << face << " -> " << family.toStdString();
        }
    }
    // An installed face is taken as it is, whatever the case it is named in.
    if (!installed.isEmpty()) {
        QString some = installed.front();
        EXPECT_EQ(resolveFontFamily(some.toUpper()), some);
    }
    // A size alone keeps the base face.
    QFont base("DejaVu Sans");
    EXPECT_EQ(fontFor(*parseFont("8"), base).family(), base.family());
    // A font slot number such as "1" keeps a readable size.
    QFont sized = fontFor(*parseFont("9.Tahoma"), QFont());
    EXPECT_EQ(fontFor(*parseFont("1"), sized).pixelSize(), sized.pixelSize());
}

TEST(QtCaptions, CaretMarksTheHotKey) {
    EXPECT_EQ(qtCaption("Se^rvizio").toStdString(), "Se&rvizio");
    EXPECT_EQ(qtCaption("^?").toStdString(), "&?");
    EXPECT_EQ(qtCaption("Manutenzione database").toStdString(), "Manutenzione database");
    EXPECT_EQ(qtCaption("A & B ^x").toStdString(), "A && B &x");
}

TEST(QtBitmaps, FoundInTheWorkingFolderWhateverTheCase) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QImage image(8, 4, QImage::Format_RGB32);
    image.fill(qRgb(10, 20, 30));
    ASSERT_TRUE(image.save(dir.filePath("z_ok.bmp"), "BMP"));

    EXPECT_EQ(findFileNoCase(dir.path(), "Z_OK.BMP"), dir.filePath("z_ok.bmp"));
    QPixmap p = loadBitmap(dir.path(), "Z_OK.BMP");
    ASSERT_FALSE(p.isNull());
    EXPECT_EQ(p.size(), QSize(8, 4));
    EXPECT_TRUE(loadBitmap(dir.path(), "LOGO.BMP").isNull());
    // Only the working folder itself is searched.
    EXPECT_TRUE(findFileNoCase(dir.path(), "../z_ok.bmp").isEmpty());
    EXPECT_TRUE(findFileNoCase(dir.path(), "").isEmpty());
    // A file that is not a picture leaves the place empty too.
    QFile junk(dir.filePath("EMAIL.BMP"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("not a bitmap");
    junk.close();
    EXPECT_TRUE(loadBitmap(dir.path(), "EMAIL.BMP").isNull());
}

TEST(QtKeys, KeysGiveTheirActionCodes) {
    EXPECT_EQ(actionCodeForKey(Qt::Key_Escape, Qt::NoModifier), "esc");
    EXPECT_EQ(actionCodeForKey(Qt::Key_F10, Qt::NoModifier), "wri");
    EXPECT_EQ(actionCodeForKey(Qt::Key_F10, Qt::ShiftModifier), "new");
    EXPECT_EQ(actionCodeForKey(Qt::Key_F7, Qt::AltModifier), "A07");
    EXPECT_EQ(actionCodeForKey(Qt::Key_Insert, Qt::KeypadModifier), "anr");  // the keypad's Ins too
    EXPECT_EQ(actionCodeForKey(Qt::Key_A, Qt::NoModifier), "");
    EXPECT_EQ(actionCodeForKey(Qt::Key_Escape, Qt::ControlModifier), "");
    // Every action code a person can give has a key, and no key gives two.
    for (const char* code : {"esc", "wri", "new", "rep", "anr", "mcr", "ecr", "win", "add", "mod",
                             "del", "A07", "skn", "skp"}) {
        int keys = 0;
        for (const auto& b : keyBindings()) keys += std::string(b.code) == code;
        EXPECT_EQ(keys, 1) << code;
    }
    EXPECT_TRUE(isEditingKey(Qt::Key_Delete, Qt::NoModifier));
    EXPECT_FALSE(isEditingKey(Qt::Key_Escape, Qt::NoModifier));
}

}  // namespace
