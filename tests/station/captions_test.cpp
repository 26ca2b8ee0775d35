#include "app/ui/tmainpage.h"
#include "tests/station/editorfixture.h"
#include "tests/station/fixture.h"

#include <QAbstractScrollArea>
#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QStyle>
#include <QStyleOption>
#include <QTabWidget>
#include <QValueAxis>
#include <gtest/gtest.h>
using namespace qvx::profiles;

using namespace qvx::station;

namespace {

// Where the style draws a button's text: beside the indicator of a check box
// or radio button, inside the bevel of a push button.
QRect buttonTextRoom(const QAbstractButton &b)
{
    QStyleOptionButton opt;
    opt.initFrom(&b);
    opt.text = b.text();
    QStyle::SubElement contents = QStyle::SE_PushButtonContents;
    if (qobject_cast<const QCheckBox *>(&b))
        contents = QStyle::SE_CheckBoxContents;
    else if (qobject_cast<const QRadioButton *>(&b))
        contents = QStyle::SE_RadioButtonContents;
    else if (!qobject_cast<const QPushButton *>(&b))
        return b.contentsRect();
    return b.style()->subElementRect(contents, &opt, &b);
}

// Every caption of the window's controls, shown or hidden, that does not fit
// the room its control gives it at the window's font; with shownOnly, of the
// controls shown only (a hidden page is never laid out).
QStringList clippedCaptions(const QWidget &window, bool shownOnly = false)
{
    QStringList clipped;
    const auto check = [&](const QWidget *w, const QString &text, QSize need, QSize room) {
        if (need.width() > room.width() || need.height() > room.height())
            clipped << QStringLiteral("%1 \"%2\" needs %3x%4, has %5x%6")
                           .arg(w->objectName(), text)
                           .arg(need.width())
                           .arg(need.height())
                           .arg(room.width())
                           .arg(room.height());
    };
    for (const QWidget *w : window.findChildren<QWidget *>()) {
        if (shownOnly && !w->isVisibleTo(&window))
            continue;
        const QFontMetrics fm = w->fontMetrics();
        if (const auto *b = qobject_cast<const QAbstractButton *>(w)) {
            if (b->text().isEmpty())
                continue;
            const QRect room = buttonTextRoom(*b);
            check(w, b->text(), {fm.horizontalAdvance(b->text()), 0}, room.size());
        } else if (const auto *l = qobject_cast<const QLabel *>(w)) {
            if (l->text().isEmpty())
                continue;
            const int m = l->margin();
            const QRect room = l->contentsRect().adjusted(m, m, -m, -m);
            // A wrapped caption must fit in height as well.
            const QSize need =
                l->wordWrap()
                    ? fm.boundingRect(room, int(l->alignment()) | Qt::TextWordWrap, l->text())
                          .size()
                    : QSize(fm.horizontalAdvance(l->text()), 0);
            check(w, l->text(), need, room.size());
        } else if (const auto *g = qobject_cast<const QGroupBox *>(w)) {
            if (g->title().isEmpty())
                continue;
            QStyleOptionGroupBox opt;
            opt.initFrom(g);
            opt.text = g->title();
            opt.textAlignment = g->alignment();
            opt.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
            const QRect label =
                g->style()->subControlRect(QStyle::CC_GroupBox, &opt, QStyle::SC_GroupBoxLabel, g);
            check(w, g->title(), {label.right() + 1, 0}, g->size());
        } else if (const auto *c = qobject_cast<const QComboBox *>(w)) {
            int widest = 0;
            for (int i = 0; i < c->count(); ++i)
                widest = std::max(widest, fm.horizontalAdvance(c->itemText(i)));
            if (widest == 0)
                continue;
            QStyleOptionComboBox opt;
            opt.initFrom(c);
            opt.editable = c->isEditable();
            opt.frame = c->hasFrame();
            const QSize need =
                c->style()->sizeFromContents(QStyle::CT_ComboBox, &opt, {widest, fm.height()}, c);
            check(w, c->itemText(0) + QStringLiteral("..."), {need.width(), 0}, c->size());
        }
    }
    return clipped;
}

// The controls of a window as a person sees them: shown, named, and none of
// the inner parts of a scroll area, a tab widget or a combo box.
QList<const QWidget *> shownControls(const QWidget &window)
{
    QList<const QWidget *> out;
    for (const QWidget *w : window.findChildren<QWidget *>()) {
        if (!w->isVisibleTo(&window) || w->objectName().isEmpty() ||
            w->objectName().startsWith(QLatin1String("qt_")))
            continue;
        bool inner = false;
        for (const QWidget *p = w->parentWidget(); p && p != &window; p = p->parentWidget())
            inner = inner || qobject_cast<const QAbstractScrollArea *>(p) ||
                    qobject_cast<const QComboBox *>(p);
        if (!inner)
            out << w;
    }
    return out;
}

// Where a control puts its caption, in window coordinates: a label's text
// where its alignment puts it, a check box or radio button its indicator and
// text, any other control whole. Empty for a label without text (an image
// or an indicator, which captions may lie over).
QRect captionArea(const QWidget &window, const QWidget &w)
{
    QRect area = w.rect();
    const auto *b = qobject_cast<const QAbstractButton *>(&w);
    if (b && !qobject_cast<const QPushButton *>(b)) {
        const QFontMetrics fm = b->fontMetrics();
        const int right = buttonTextRoom(*b).left() + fm.horizontalAdvance(b->text());
        area = QRect(0, (w.height() - fm.height()) / 2, std::min(right, w.width()), fm.height());
    } else if (const auto *l = qobject_cast<const QLabel *>(&w)) {
        if (l->text().isEmpty())
            return {};
        const QRect room = l->contentsRect();
        const QSize text = l->fontMetrics().size(0, l->text());
        area = QStyle::alignedRect(l->layoutDirection(), l->alignment(), text, room) & room;
    }
    return QRect(w.mapTo(&window, area.topLeft()), area.size());
}

// One-line captions of labels that break onto more lines in their room.
QStringList wrappedCaptions(const QWidget &window)
{
    QStringList wrapped;
    for (const QWidget *w : shownControls(window)) {
        const auto *l = qobject_cast<const QLabel *>(w);
        if (!l || !l->wordWrap() || l->text().isEmpty() || l->text().contains(QLatin1Char('\n')))
            continue;
        const int m = l->margin();
        const QRect room = l->contentsRect().adjusted(m, m, -m, -m);
        const int lineHeight = l->fontMetrics().height();
        const int height =
            l->fontMetrics().boundingRect(room, int(l->alignment()) | Qt::TextWordWrap, l->text())
                .height();
        if (height > lineHeight)
            wrapped << QStringLiteral("%1 \"%2\" takes %3 lines")
                           .arg(w->objectName(), l->text())
                           .arg((height + lineHeight - 1) / lineHeight);
    }
    return wrapped;
}

// Controls that reach past the edge of what holds them, and controls whose
// captions touch another control (an image or indicator under a caption
// is meant to be).
QStringList cutOrTouching(const QWidget &window)
{
    QStringList found;
    const QList<const QWidget *> controls = shownControls(window);
    for (const QWidget *w : controls) {
        const QWidget *p = w->parentWidget();
        if (p && p != &window && !qobject_cast<const QTabWidget *>(p) &&
            !p->rect().contains(w->geometry()))
            found << QStringLiteral("%1 reaches past %2: %3,%4 %5x%6 in %7x%8")
                         .arg(w->objectName(), p->objectName())
                         .arg(w->x())
                         .arg(w->y())
                         .arg(w->width())
                         .arg(w->height())
                         .arg(p->width())
                         .arg(p->height());
    }
    for (qsizetype i = 0; i < controls.size(); ++i) {
        const QWidget *a = controls[i];
        const QRect ra = captionArea(window, *a);
        if (ra.isEmpty())
            continue;
        for (qsizetype j = i + 1; j < controls.size(); ++j) {
            const QWidget *b = controls[j];
            if (a->isAncestorOf(b) || b->isAncestorOf(a))
                continue;
            const QRect rb = captionArea(window, *b);
            // Side by side with no pixel between them counts as touching.
            if (!rb.isEmpty() && ra.adjusted(-1, -1, 1, 1).intersects(rb))
                found << QStringLiteral("%1 touches %2").arg(a->objectName(), b->objectName());
        }
    }
    return found;
}

// Axis titles of the charts that their charts cut short.
QStringList shortenedAxisTitles(const QWidget &window)
{
    QStringList shortened;
    for (const auto *view : window.findChildren<QChartView *>()) {
        if (!view->isVisibleTo(&window))
            continue;
        const QChart *chart = view->chart();
        for (const QAbstractAxis *axis : chart->axes()) {
            if (!axis->isTitleVisible() || axis->titleText().isEmpty())
                continue;
            const int need = QFontMetrics(axis->titleFont()).horizontalAdvance(axis->titleText());
            const qreal room = axis->orientation() == Qt::Vertical ? chart->plotArea().height()
                                                                   : chart->plotArea().width();
            if (need > room)
                shortened << QStringLiteral("%1: \"%2\" needs %3, has %4")
                                 .arg(view->objectName(), axis->titleText())
                                 .arg(need)
                                 .arg(room);
        }
    }
    return shortened;
}

// The window of a fixture, shown with the demo profiles listed.
TForm1 &shownOnDemoProfiles(StationFixture &f)
{
    QFile demo(QStringLiteral(QVX_DEMO_PROFILES));
    EXPECT_TRUE(demo.open(QIODevice::ReadOnly));
    f.writeProfiles(demo.readAll());
    TForm1 &w = f.create();
    w.show();
    return w;
}

} // namespace

// Every page of the window in each test mode, on both variants: no caption
// breaks onto a second line, nothing reaches past what holds it, no caption
// touches another control, and no chart cuts its axis title short.
TEST(Captions, NoneWrapsTouchesOrIsCutOff)
{
    for (const bool operatorVariant : {false, true}) {
        SCOPED_TRACE(operatorVariant ? "operator variant" : "full variant");
        StationFixture f(operatorVariant);
        TForm1 &w = shownOnDemoProfiles(f);
        for (int mode = -1; mode < w.ui.CbQVXMode->count(); ++mode) {
            if (mode >= 0) {
                w.ui.CbQVXMode->setCurrentIndex(mode);
                w.CbQVXModeSelect(mode);
            }
            for (int page = 0; page < w.ui.PageControl1->count(); ++page) {
                if (!w.ui.PageControl1->isTabVisible(page))
                    continue;
                w.ui.PageControl1->setCurrentIndex(page);
                QCoreApplication::processEvents();
                SCOPED_TRACE(testing::Message()
                             << "mode " << mode << ", page " << page << " ("
                             << w.mainPage->ui.WriteFW->text().toStdString() << ")");
                EXPECT_EQ(wrappedCaptions(w).join('\n').toStdString(), "");
                EXPECT_EQ(cutOrTouching(w).join('\n').toStdString(), "");
                EXPECT_EQ(shortenedAxisTitles(w).join('\n').toStdString(), "");
            }
            w.ui.PageControl1->setCurrentIndex(0);
        }
    }
}

// Every caption the window can show in each test mode, on every page, with
// the demo profiles listed.
TEST(Captions, NoneIsClippedAtTheWindowsFont)
{
    for (const bool operatorVariant : {false, true}) {
        SCOPED_TRACE(operatorVariant ? "operator variant" : "full variant");
        StationFixture f(operatorVariant);
        QFile demo(QStringLiteral(QVX_DEMO_PROFILES));
        ASSERT_TRUE(demo.open(QIODevice::ReadOnly));
        f.writeProfiles(demo.readAll());
        TForm1 &w = f.create();
        ASSERT_GT(w.ui.ProfileCB->count(), 1);
        w.show();
        EXPECT_EQ(clippedCaptions(w), QStringList());
        for (int mode = 0; mode < w.ui.CbQVXMode->count(); ++mode) {
            for (const int i2c : {0, 1}) {
                f.profile.DeviceCfg.FTI2CTest = i2c;
                w.ui.CbQVXMode->setCurrentIndex(mode);
                w.CbQVXModeSelect(mode);
                EXPECT_EQ(clippedCaptions(w), QStringList())
                    << "mode " << mode << ", " << w.mainPage->ui.WriteFW->text().toStdString();
            }
        }
    }
}

namespace {

// Controls of the editor that lie outside the room their parent gives them,
// or are squeezed below the size they need. Within the scrolled pages a
// control counts as reachable anywhere on the pages; elsewhere it must lie
// inside the window.
QStringList unreachableOrClipped(const TForm2 &editor)
{
    QStringList faults;
    const QWidget *pages = editor.ui.PageScrollContents;
    for (const QWidget *w : editor.findChildren<QWidget *>()) {
        const QString name = w->objectName();
        if (name.isEmpty() || name.startsWith(QLatin1String("qt_")) || !w->isVisibleTo(&editor))
            continue;
        const bool control = qobject_cast<const QAbstractButton *>(w) ||
                             qobject_cast<const QLineEdit *>(w) ||
                             qobject_cast<const QComboBox *>(w) ||
                             qobject_cast<const QLabel *>(w) || qobject_cast<const QGroupBox *>(w);
        if (!control)
            continue;
        const QWidget *parent = w->parentWidget();
        if (!parent->rect().contains(w->geometry()))
            faults << QStringLiteral("%1 lies outside %2").arg(name, parent->objectName());
        const QSize need = w->minimumSizeHint();
        if (w->height() < need.height() || w->width() < need.width())
            faults << QStringLiteral("%1 is %2x%3, needs %4x%5")
                          .arg(name)
                          .arg(w->width())
                          .arg(w->height())
                          .arg(need.width())
                          .arg(need.height());
        const bool scrolled = pages->isAncestorOf(w);
        const QWidget *within = scrolled ? pages : static_cast<const QWidget *>(&editor);
        const QRect at(w->mapTo(within, QPoint()), w->size());
        if (!within->rect().contains(at))
            faults << QStringLiteral("%1 cannot be reached").arg(name);
    }
    return faults;
}

} // namespace

// On a 1366 x 768 screen the editor is centred and lies wholly on it; its
// pages scroll and every control of every page can be reached and shows whole.
TEST(EditorCaptions, FitsA1366x768ScreenWithEveryControlReachable)
{
    EditorFixture f(0);
    TForm2 &e = f.open();
    const QRect screen(0, 0, 1366, 768);
    e.placeOn(screen);
    f.profile.DeviceCfg.SelfDefineBaseline = 0;
    e.ShowProfile();
    e.show();
    EXPECT_LE(e.minimumSizeHint().width(), screen.width());
    EXPECT_LE(e.minimumSizeHint().height(), screen.height());
    EXPECT_LE(e.minimumSize().height(), screen.height());
    const QRect outer = e.frameGeometry();
    EXPECT_TRUE(screen.contains(outer)) << outer.x() << "," << outer.y() << " " << outer.width()
                                        << "x" << outer.height();
    // Centred with room for the frame a window manager adds.
    const int frame = e.style()->pixelMetric(QStyle::PM_TitleBarHeight) + 8;
    EXPECT_LE(std::abs(outer.center().x() - screen.center().x()), frame);
    EXPECT_LE(std::abs(outer.center().y() - screen.center().y()), frame);
    for (QPushButton *b : {e.ui.BtnSavePfile, e.ui.DeleteProfile, e.ui.BtnExitSetting})
        EXPECT_TRUE(e.rect().contains(QRect(b->mapTo(&e, QPoint()), b->size())))
            << b->objectName().toStdString();
    for (const bool detail : {false, true}) {
        e.ui.ChkSelfDefineBaseline->setChecked(detail);
        for (int page = 0; page < e.ui.PageControl1->count(); ++page) {
            e.ui.PageControl1->setCurrentIndex(page);
            // A page is polished and laid out when first shown, its scroll room after that.
            for (int round = 0; round < 3; ++round)
                QCoreApplication::processEvents();
            SCOPED_TRACE(e.ui.PageControl1->tabText(page).toStdString() +
                         (detail ? ", baseline detail" : ""));
            EXPECT_EQ(unreachableOrClipped(e).join(QLatin1Char('\n')).toStdString(), "");
            EXPECT_EQ(clippedCaptions(e, true).join(QLatin1Char('\n')).toStdString(), "");
        }
    }
}

