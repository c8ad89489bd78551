// Painting and icons: a CPaintDC made in the WM_PAINT handler draws into the
// window; icons come from the registered image files.
#include "platform/paint.h"

#include <QDir>
#include <QImage>
#include <QTemporaryDir>

#include "platform/resources.h"
#include "support/dialog_fixture.h"

namespace {

constexpr UINT kIconId = 9201;

class PaintingDlg : public CTestDlg {
public:
    // Null until the test sets it after Create; OnPaint reads it at each paint.
    HICON icon = nullptr;
    int paints = 0;
    BOOL drawn = FALSE;
    void OnPaint() {
        ++paints;
        // Built inside the handler because DrawIcon succeeds only while WM_PAINT is being handled.
        CPaintDC dc(this);
        drawn = dc.DrawIcon(0, 0, icon);
    }

protected:
    DECLARE_MESSAGE_MAP()
};

// clang-format off
BEGIN_MESSAGE_MAP(PaintingDlg, CTestDlg)
    ON_WM_PAINT()
END_MESSAGE_MAP()
// clang-format on

// A 32-pixel red icon, registered for the whole run (registries keep the
// pointer).
void RegisterRedIcon() {
    static QTemporaryDir dir;
    // The icon entry points into this string, so it has to be static too. The order matters: file
    // is built from dir, and icon from file.
    static const std::string file = QDir(dir.path()).filePath(QStringLiteral("red-32.png")).toStdString();
    static const IconResource icon{kIconId, {file.c_str()}};
    QImage red(32, 32, QImage::Format_ARGB32);
    red.fill(Qt::red);
    // The image is on disk before its path is registered. SetUp repeats both steps for each test,
    // with the same path and the same entry.
    ASSERT_TRUE(red.save(QString::fromStdString(file)));
    RegisterIconResource(&icon);
}

class PaintTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterRedIcon();
        RegisterTestDialog();
    }
};

TEST_F(PaintTest, APaintDcInTheWmPaintHandlerDrawsTheIconIntoTheWindow) {
    PaintingDlg dlg;
    ASSERT_TRUE(dlg.Create());
    dlg.icon = LoadIconResource(kIconId);
    ASSERT_NE(dlg.icon, nullptr);
    // grab() renders the widget at once, which runs OnPaint without pumping messages; the icon
    // must be set by then.
    const QImage shot = WidgetOf(dlg.m_hWnd)->grab().toImage();
    EXPECT_GT(dlg.paints, 0);
    EXPECT_TRUE(dlg.drawn);
    // The icon covers pixels 0 to 31 both ways, so (16, 16) lies well inside it.
    EXPECT_EQ(shot.pixelColor(16, 16), QColor(Qt::red));

    CPaintDC outside(&dlg);
    EXPECT_FALSE(outside.DrawIcon(0, 0, dlg.icon)) << "only valid inside WM_PAINT";
}

TEST_F(PaintTest, SettingTheIconGivesTheWindowItsIcon) {
    CTestDlg dlg;
    ASSERT_TRUE(dlg.Create());
    // Makes sure the window is not red beforehand, so the last check can pass only through
    // WM_SETICON.
    ASSERT_TRUE(WidgetOf(dlg.m_hWnd)->windowIcon().pixmap(32, 32).toImage().pixelColor(16, 16) != QColor(Qt::red));
    dlg.SendMessage(WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(LoadIconResource(kIconId)));
    EXPECT_EQ(WidgetOf(dlg.m_hWnd)->windowIcon().pixmap(32, 32).toImage().pixelColor(16, 16), QColor(Qt::red));
}

}  // namespace
