/*
 * Implements the panel-profile editor window. The constructor collects the numbered edit tables by
 * object name and connects every control to a handler that runs inside guarded, which turns any
 * exception into a message. It then lists the profiles from the shared document. ShowProfile
 * writes the station profile into the controls and reruns the control rules. CollectProfile reads
 * every control through controlValues and commits the result only when no value is refused. Save,
 * select and delete go through the ProfileStore, and the output buttons export, convert or patch
 * the flash of the device in slot 1 from the same values.
 */
#include "app/ui/tform2.h"

#include "moduledata/firmwareheader.h"
#include "platform/datafile.h"
#include "platform/error.h"
#include "platform/numtext.h"
#include "platform/prompts.h"
#include "profiles/configimage.h"
#include "profiles/editoroutputs.h"
#include "station/firmwarefiles.h"
#include "station/station.h"

#include <QFile>
#include <QScopeGuard>
#include <QScreen>
#include <QStyle>
#include <algorithm>

using namespace qvx;
using namespace qvx::platform;
using namespace qvx::profiles;

namespace {

// Index in ChannelEdits where each part begins: X at 0, Y at 20, K at 40. K then runs to 67, which
// makes 28 edits.
constexpr int ChannelPartStart[3] = {0, 20, 40};
// Background for disabled groups and boxes. MenuColour is the background of file edits that are
// not in use.
const QString MediumGrey = QStringLiteral("rgb(160, 160, 164)");
const QString MenuColour = QStringLiteral("#F0F0F0");
const QString BinFilter = QStringLiteral("BIN files (*.bin *.BIN)");
const QString CountFilter = QStringLiteral("COUNT files (*.cnt *.CNT)");
// Who holds device slot 1 while its parameter block is rewritten.
const QString UpdateReader = QStringLiteral("Update to Device");

// A group shown on the button face, or greyed.
void setGroupGrey(QGroupBox *group, bool grey)
{
    // The ID selector limits the colour to this group and keeps it out of its child widgets. An
    // empty sheet restores the default look.
    group->setStyleSheet(grey ? QStringLiteral("QGroupBox#%1 { background-color: %2; }")
                                    .arg(group->objectName(), MediumGrey)
                              : QString());
}

void setEditColour(QLineEdit *edit, const QString &colour)
{
    edit->setStyleSheet(QStringLiteral("QLineEdit { background-color: %1; }").arg(colour));
}

// The revision at offset 1032 of an image as it stands, tag or not; bytes
// past the end of a short file count as zeros.
QString revisionText(const QString &path)
{
    QFile f(path);
    // An empty path, or a file that cannot be opened, shows N/A instead of a number.
    if (path.isEmpty() || !f.open(QIODevice::ReadOnly))
        return QStringLiteral("N/A");
    // Only the header bytes are read, not the whole image.
    QByteArray head = f.read(moduledata::FwHeaderAt::End);
    head.append(moduledata::FwHeaderAt::End - head.size(), '\0');
    return QString::number(moduledata::readFirmwareRevision(head));
}

} // namespace

TForm2::TForm2(station::Station &station, ProfileStore &profiles, ProfileDocument &doc,
               QWidget *parent)
    : ModalWindow(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                              Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      ProfileXMLDoc(doc), store(profiles), m_station(station)
{
    ui.setupUi(this);

    // The edit tables: channel map X, Y, K; border exponents; temperatures.
    for (int i = 0; i < 68; ++i) {
        // part chooses the prefix: i 0..19 uses Edt_X, 20..39 uses Edt_Y, 40..67 uses Edt_K. The
        // suffix restarts at 0 in each part, so i = 45 looks up Edt_K5.
        const int part = i < 20 ? 0 : i < 40 ? 1 : 2;
        const char *prefix[] = {"Edt_X", "Edt_Y", "Edt_K"};
        ChannelEdits[size_t(i)] = findChild<QLineEdit *>(
            QLatin1String(prefix[part]) + QString::number(i - ChannelPartStart[part]));
        // Every channel edit starts disabled. ChannelCountChange later enables the first n edits
        // of a part.
        ChannelEdits[size_t(i)]->setEnabled(false);
    }
    for (int i = 0; i < 16; ++i)
        ExpEdits[size_t(i)] = findChild<QLineEdit *>(QStringLiteral("Exp%1").arg(i));
    for (int i = 0; i < 32; ++i)
        TempEdits[size_t(i)] = findChild<QLineEdit *>(QStringLiteral("Temp%1").arg(i + 1));
    for (QLineEdit *e :
         {ui.EdtAssignAutotune, ui.EdtAssignFW, ui.EdtCountVerify, ui.EdtSTCountVerify,
          ui.EdtFTCountVerify, ui.EdtBTCountVerify, ui.EdtMTCountVerify})
        setEditColour(e, MenuColour);
    // Run once so that the baseline rows match the checkbox before any signal is connected.
    ChkSelfDefineBaselineClick();

    // Wraps a member handler so it runs inside guarded. The member pointer is captured by value.
    const auto on = [this](auto *sender, auto signal, auto handler) {
        connect(sender, signal, this, [this, handler] { guarded([&] { (this->*handler)(); }); });
    };
    const QLineEdit *counts[3] = {ui.XCh, ui.YCh, ui.KCh};
    // The three channel-count boxes share one rule, which tells them apart by part 0, 1 and 2.
    for (int part = 0; part < 3; ++part)
        connect(counts[part], &QLineEdit::textChanged, this,
                [this, part] { guarded([&] { ChannelCountChange(part); }); });
    on(ui.RadioProduct2, &RadioGroup::indexChanged, &TForm2::RadioProduct2Click);
    on(ui.RadioInterface2, &RadioGroup::indexChanged, &TForm2::RadioInterface2Click);
    on(ui.RgSensorType, &RadioGroup::indexChanged, &TForm2::RgSensorTypeClick);
    on(ui.ChkFTI2CTest, &QCheckBox::toggled, &TForm2::ChkFTI2CTestClick);
    on(ui.ChkFTOpenTest, &QCheckBox::toggled, &TForm2::ChkFTOpenTestClick);
    on(ui.ChkFTCloseTest, &QCheckBox::toggled, &TForm2::ChkFTCloseTestClick);
    const RadioGroup *countRadios[5] = {ui.RadioCountVerify, ui.RadioSTCountVerify,
                                        ui.RadioFTCountVerify, ui.RadioBTCountVerify,
                                        ui.RadioMTCountVerify};
    const QPushButton *pickers[7] = {ui.BtnAssignFW,      ui.BtnAssignAutotune, ui.BtnCountVerify,
                                     ui.BtnSTCountVerify, ui.BtnFTCountVerify,  ui.BtnBTCountVerify,
                                     ui.BtnMTCountVerify};
    // The pair and picker indices must match the order of the tables in CountVerifyClick and
    // AssignFileClick.
    for (int pair = 0; pair < 5; ++pair)
        connect(countRadios[pair], &RadioGroup::indexChanged, this,
                [this, pair] { guarded([&] { CountVerifyClick(pair); }); });
    for (int picker = 0; picker < 7; ++picker)
        connect(pickers[picker], &QPushButton::clicked, this,
                [this, picker] { guarded([&] { AssignFileClick(picker); }); });
    on(ui.ChkAssignFW, &QCheckBox::toggled, &TForm2::ChkAssignFWClick);
    on(ui.ChkAssignAutotune, &QCheckBox::toggled, &TForm2::ChkAssignAutotuneClick);
    on(ui.ChkSelfDefineBaseline, &QCheckBox::toggled, &TForm2::ChkSelfDefineBaselineClick);
    on(ui.RadioScale, &RadioGroup::indexChanged, &TForm2::RadioScaleClick);
    on(ui.CbDiamondBorder, &QComboBox::activated, &TForm2::CbDiamondBorderChange);
    on(ui.ChkSelfDefineBorder, &QCheckBox::toggled, &TForm2::ChkSelfDefineBorderClick);
    on(ui.ProfileCB, &QComboBox::activated, &TForm2::ProfileCBSelect);
    on(ui.BtnSavePfile, &QPushButton::clicked, &TForm2::BtnSavePfileClick);
    on(ui.DeleteProfile, &QPushButton::clicked, &TForm2::DeleteProfileClick);
    on(ui.BtnExitSetting, &QPushButton::clicked, &TForm2::BtnExitSettingClick);
    on(ui.BtnExportIQCFile, &QPushButton::clicked, &TForm2::BtnExportIQCFileClick);
    on(ui.BtnUpdateDevice, &QPushButton::clicked, &TForm2::BtnUpdateDeviceClick);
    on(ui.BtnConvertOldCountFile, &QPushButton::clicked, &TForm2::BtnConvertOldCountFileClick);

    // The editor's combo box becomes the store's Editor list. The destructor unregisters it so the
    // store is not left pointing at a deleted list.
    m_profileList = std::make_unique<ComboProfileList>(ui.ProfileCB);
    store.setList(ProfileTarget::Editor, m_profileList.get());
    // Reading a large file again took as long as the start-up's own read.
    if (ProfileXMLDoc.isLoaded()) {
        store.ListProfiles(ProfileXMLDoc, ProfileTarget::Editor);
    } else {
        store.ProfilesPath = station.paths.ProfilesPath;
        // Only the start-up open of the main window upgrades.
        if (store.OpenProfiles(ProfileXMLDoc, ProfileTarget::Editor, store.UpgradeOnOpen) ==
            ProfileStore::Opened::Missing)
            store.reportMissingFile();
    }
    ui.PageControl1->setCurrentIndex(0);
    // The window is placed on the screen it is on, if it has one.
    if (const QScreen *s = screen())
        placeOn(s->availableGeometry());
}

TForm2::~TForm2()
{
    store.setList(ProfileTarget::Editor, nullptr);
}

void TForm2::placeOn(const QRect &available)
{
    // The frame the window manager adds, once known; until then room for a
    // title bar and borders.
    QSize frame = frameGeometry().size() - size();
    // A frame of zero or less on both axes means the window is not framed yet. In that case 8 px
    // of border plus the style's title-bar height is assumed.
    if (frame.width() <= 0 && frame.height() <= 0)
        frame = QSize(8, style()->pixelMetric(QStyle::PM_TitleBarHeight) + 8);
    const QSize room = available.size() - frame;
    const QMargins m = layout()->contentsMargins();
    // around is everything outside the scrolled pages: the layout margins, one spacing and the
    // bottom panel's height.
    const QSize around(m.left() + m.right(), m.top() + m.bottom() + layout()->spacing() +
                                                 ui.PanelBottom->sizeHint().height());
    const QSize pages = ui.PageScrollContents->sizeHint();
    const QSize least = ui.PageScrollContents->minimumSizeHint();
    // The wanted size is the wider of the pages and the bottom panel, by the pages' height, plus
    // around. It is then capped by room.
    QSize fitted =
        QSize(std::max(pages.width(), ui.PanelBottom->sizeHint().width()), pages.height()) +
        around;
    fitted = fitted.boundedTo(room);
    // Pages given less than they need scroll, and the scroll bar takes room of its own.
    const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    const QSize view = fitted - around;
    // If the cap leaves the view shorter than the pages' minimum, a vertical scroll bar appears
    // and takes width, so the width grows by the bar extent, still within room. The same applies
    // to height when the view is too narrow. For example, with 800 px of room and pages that need
    // at least 900 px, the width gains one bar.
    if (view.height() < least.height())
        fitted.setWidth(std::min(fitted.width() + bar, room.width()));
    if (view.width() < least.width())
        fitted.setHeight(std::min(fitted.height() + bar, room.height()));
    resize(fitted);
    const QSize outer = fitted + frame;
    // The window is centred counting its frame. If the window is larger than the area, the offset
    // is clamped to 0, which puts it at the area's top-left corner.
    move(available.left() + std::max(0, (available.width() - outer.width()) / 2),
         available.top() + std::max(0, (available.height() - outer.height()) / 2));
}

void TForm2::OpenOn(const QString &name)
{
    // The name is set in the box even if the load fails. ShowProfile then shows the station
    // profile as it stands at that point.
    m_profileList->setText(name);
    if (store.LoadProfile(ProfileXMLDoc, name))
        m_station.profileLoaded = true;
    ShowProfile();
}

// Every handler runs through here. An exception of any type becomes a message, and the rest of
// that handler is skipped.
void TForm2::guarded(const std::function<void()> &body)
{
    try {
        body();
    } catch (...) {
        m_station.prompts.message(exceptionText(std::current_exception()));
    }
}

// --- Profile ---------------------------------------------------------------

void TForm2::apply(const ControlAssignment &a)
{
    // Finds the control by object name and sets it according to its kind: text for line and
    // plain-text edits, the tick for check boxes, the index for radio groups and combo boxes. A
    // name with no widget, or a widget of another kind, throws.
    QWidget *w = findChild<QWidget *>(a.control);
    if (auto *e = qobject_cast<QLineEdit *>(w))
        e->setText(a.text);
    else if (auto *m = qobject_cast<QPlainTextEdit *>(w))
        m->setPlainText(a.text);
    else if (auto *c = qobject_cast<QCheckBox *>(w))
        c->setChecked(a.tick);
    else if (auto *r = qobject_cast<RadioGroup *>(w))
        r->setItemIndex(a.index);
    else if (auto *b = qobject_cast<QComboBox *>(w))
        b->setCurrentIndex(a.index);
    else
        throw StationError(QStringLiteral("No control ") + a.control);
}

void TForm2::ShowProfile()
{
    const PanelProfile &p = m_station.profile;
    ui.RgSensorType->setEnabled(true);
    ui.LabelBorder->setEnabled(true);
    ui.CbDiamondBorder->setEnabled(true);
    // Each value set runs its control's rule as an operator's change would.
    for (const ControlAssignment &a : profileAssignments(p))
        guarded([&] { apply(a); });
    // These rules are rerun here so that the dependent controls follow the shown values even where
    // an assignment changed nothing.
    ChkSelfDefineBaselineClick();
    RgSensorTypeClick();
    ui.ChipIdCB->setEnabled(ui.RadioProduct2->itemIndex() == ProductType::TouchKey);
    RadioProduct2Click();
    if (ui.RadioProduct2->itemIndex() == ProductType::TouchPad)
        ui.RadioOutput2->setEnabled(ui.RadioInterface2->itemIndex() == 0);
    ui.RadioScan2->setEnabled(true);
    // With no K channels, the K threshold boxes are switched off.
    if (p.PanelCfg.KCh() == 0) {
        ui.Point_Th_Shift_K->setEnabled(false);
        ui.Point_Th_Offset_K->setEnabled(false);
    }
    // Scale index 1 disables the border label and level box. Otherwise the level box is usable
    // only without a self-defined border, and the 16 exponent edits only with one.
    const bool allChannels = ui.RadioScale->itemIndex() == 1;
    const bool selfDefined = ui.ChkSelfDefineBorder->isChecked();
    ui.LabelBorder->setEnabled(!allChannels);
    ui.CbDiamondBorder->setEnabled(!allChannels && !selfDefined);
    if (!allChannels)
        for (QLineEdit *e : ExpEdits)
            e->setEnabled(selfDefined);
    ShowFirmwareRevisions();
    update();
}

bool TForm2::CollectProfile()
{
    // Filled on a copy: a refused or unreadable value leaves the record as it was.
    PanelProfile record = m_station.profile;
    // A non-empty result is the refusal text, which is shown to the operator.
    const QString refused = profiles::CollectProfile(controlValues(), record);
    if (!refused.isEmpty()) {
        m_station.prompts.message(refused);
        return false;
    }
    // The copy is committed in one step, only after every value was accepted.
    m_station.profile = record;
    return true;
}

ControlValues TForm2::controlValues() const
{
    ControlValues v;
    // Unnamed line edits are skipped. Values are keyed by object name. The memo and the profile
    // box's current text are added separately because neither is a line edit.
    for (const QLineEdit *e : findChildren<QLineEdit *>())
        if (!e->objectName().isEmpty())
            v.texts.insert(e->objectName(), e->text());
    v.texts.insert(ui.Memo->objectName(), ui.Memo->toPlainText());
    v.texts.insert(ui.ProfileCB->objectName(), ui.ProfileCB->currentText());
    for (const QCheckBox *c : findChildren<QCheckBox *>())
        v.ticks.insert(c->objectName(), c->isChecked());
    for (const QComboBox *c : findChildren<QComboBox *>())
        v.indexes.insert(c->objectName(), c->currentIndex());
    for (const RadioGroup *r : findChildren<RadioGroup *>())
        v.indexes.insert(r->objectName(), r->itemIndex());
    return v;
}

void TForm2::afterLoad(bool loaded)
{
    // A failed load leaves profileLoaded as it was, but the geometry is still refreshed and the
    // name is still taken from the box.
    if (loaded)
        m_station.profileLoaded = true;
    m_station.geometry.refresh(m_station.profile);
    m_station.profile.CurrentProfileName = ui.ProfileCB->currentText();
}

void TForm2::BtnSavePfileClick()
{
    const QString name = ui.ProfileCB->currentText();
    // A profile without a name could never be selected again.
    if (name.trimmed().isEmpty()) {
        m_station.prompts.message(QStringLiteral("Profile name is empty"));
        return;
    }
    // A refused value stops the save before anything is stored.
    if (!CollectProfile())
        return;
    store.SaveProfile(ProfileXMLDoc, name, ProfileTarget::Editor);
    // The record now holds a whole profile, which runs may use.
    m_station.profileLoaded = true;
    m_station.geometry.refresh(m_station.profile);
    m_station.profile.CurrentProfileName = name;
    // After the save, panel.cfg in the debug folder is rewritten. If that write fails, a message
    // is shown and the saved profile still stands.
    if (!WriteConfigToFile(m_station.profile, m_station.paths.DebugDir))
        m_station.prompts.message(QStringLiteral("Cannot write ") + m_station.paths.DebugDir +
                                  QStringLiteral("/panel.cfg"));
}

void TForm2::ProfileCBSelect()
{
    const bool loaded = store.LoadProfile(ProfileXMLDoc, ui.ProfileCB->currentText());
    ShowProfile();
    afterLoad(loaded);
}

void TForm2::DeleteProfileClick()
{
    if (m_station.prompts.confirm(QStringLiteral("Are you sure?"),
                                  QStringLiteral("Delete profile")) != Prompts::Answer::Yes)
        return;
    // The list is made from what was written: reading thousands of
    // profiles again held the window for seconds.
    if (!store.DeleteProfile(ProfileXMLDoc, ui.ProfileCB->currentText(), ProfileTarget::Editor))
        return;
    // After a delete, whatever name the box now shows is loaded and shown.
    const bool loaded = store.LoadProfile(ProfileXMLDoc, ui.ProfileCB->currentText());
    ShowProfile();
    afterLoad(loaded);
}

void TForm2::BtnExitSettingClick()
{
    close();
}

// --- Outputs ---------------------------------------------------------------

void TForm2::BtnExportIQCFileClick()
{
    const QString path = m_station.prompts.saveFile({}, m_station.paths.DebugDir,
                                                    QStringLiteral("INI files (*.ini *.INI)"));
    // A cancelled dialog gives an empty path, and nothing is exported.
    if (path.isEmpty())
        return;
    ExportIQCFile(controlValues(), path, m_station.paths.CountDir, m_station.prompts);
}

void TForm2::BtnUpdateDeviceClick()
{
    auto &prompts = m_station.prompts;
    // Only slot 0's device, which the operator sees as Device 1, is patched.
    const std::shared_ptr<bridge::Link> dev = m_station.Devices.device(0);
    if (!dev) {
        prompts.message(QStringLiteral("No Device Found"));
        return;
    }
    // The busy scope is taken after the device check, so a missing device is reported even while
    // another operation runs. Otherwise, when busy, the click does nothing.
    auto scope = m_station.busy.enter();
    if (!scope)
        return;
    // A reader of the module would take the answers of the transfer.
    const QString holder = dev->claim(UpdateReader);
    // A non-empty result names whoever already holds the device. The claim is refused and nothing
    // is read.
    if (!holder.isEmpty()) {
        prompts.message(holder + QStringLiteral(" is reading Device 1"));
        return;
    }
    // Releases the claim on every return from this point on, whether the update succeeded or
    // failed.
    const auto unclaim = qScopeGuard([&] { dev->unclaim(UpdateReader); });
    // This is a read-modify-write. The whole config block is read, patched from the controls and
    // written back, so any part the patch leaves alone keeps the device's own values.
    DeviceConfig block{};
    if (!m_station.flash.BridgeReadFlash(dev.get(), block, station::FlashMap::ConfigBlock,
                                         DeviceConfig().size())) {
        prompts.message(QStringLiteral("Read data from flash fail"));
        return;
    }
    PatchParameterBlock(controlValues(), block);
    const bool written = m_station.flash.BridgeWriteFlash(
        dev.get(), QByteArrayView(block.data(), qsizetype(block.size())), 0,
        station::FlashMap::ConfigBlock, int(block.size()));
    prompts.message(written ? QStringLiteral("Update Success") : QStringLiteral("Updage fail"));
}

void TForm2::BtnConvertOldCountFileClick()
{
    const QString path = m_station.prompts.openFile({}, m_station.paths.CountDir, CountFilter);
    if (path.isEmpty())
        return;
    ConvertOldCountFile(path, m_station.prompts);
}

// --- Control rules -----------------------------------------------------------

void TForm2::ChannelCountChange(int part)
{
    const QLineEdit *counts[3] = {ui.XCh, ui.YCh, ui.KCh};
    const QString text = counts[part]->text();
    // An empty box means the operator is still typing, so nothing changes and no message is shown.
    if (text.isEmpty())
        return;
    const int32_t n = parseInt(text);
    const ChannelPart &limits = ChannelParts[part];
    // The comparison is unsigned, so a negative count wraps to a huge value and is refused just
    // like one above the part's edit count. For example, -1 becomes 4294967295.
    if (uint32_t(n) > uint32_t(limits.edits)) {
        m_station.prompts.message(QLatin1String(limits.message));
        return;
    }
    // The first n edits of the part are enabled and the rest disabled. For X with n = 5, edits
    // 0..4 are on and 5..19 are off.
    for (int i = 0; i < limits.edits; ++i)
        ChannelEdits[size_t(ChannelPartStart[part] + i)]->setEnabled(i < n);
    // The K part (part 2) also controls the K threshold boxes.
    if (part == 2) {
        ui.Point_Th_Shift_K->setEnabled(n > 0);
        ui.Point_Th_Offset_K->setEnabled(n > 0);
    }
}

void TForm2::RadioProduct2Click()
{
    const int type = ui.RadioProduct2->itemIndex();
    const bool pad = type == ProductType::TouchPad;
    // Any product other than a touch pad is forced to interface 0 with raw output, and both
    // choices are locked.
    if (!pad) {
        ui.RadioInterface2->setItemIndex(0);
        ui.RadioOutput2->setItemIndex(OutputKind::Raw);
    }
    ui.RadioInterface2->setEnabled(pad);
    ui.RadioOutput2->setEnabled(pad);
    ui.ChipIdCB->setEnabled(type == ProductType::TouchKey);
    ui.RadioScan2->setEnabled(true);
    ui.EdtMutualShift->setEnabled(type == ProductType::PanelT25);
    ui.EdtMutualOffset->setEnabled(type == ProductType::PanelT25);
}

void TForm2::RadioInterface2Click()
{
    // Interface 1 allows only PS/2 output, so that output is selected and the choice is locked.
    if (ui.RadioInterface2->itemIndex() == 1) {
        ui.RadioOutput2->setItemIndex(OutputKind::Ps2);
        ui.RadioOutput2->setEnabled(false);
    } else {
        ui.RadioOutput2->setEnabled(true);
    }
}

void TForm2::RgSensorTypeClick()
{
    const bool bar = ui.RgSensorType->itemIndex() == 1;
    ui.GbDiamond->setEnabled(!bar);
    setGroupGrey(ui.GbDiamond, bar);
    ui.GbBar->setEnabled(bar);
    setGroupGrey(ui.GbBar, !bar);
    // The box keeps its tick while disabled.
    ui.ChkXYExchange->setEnabled(bar);
    ui.ChkXYExchange->setStyleSheet(
        bar ? QString() : QStringLiteral("QCheckBox { background-color: %1; }").arg(MediumGrey));
}

void TForm2::ChkFTI2CTestClick()
{
    const bool i2cOnly = ui.ChkFTI2CTest->isChecked();
    // Ticking I2C-only clears the open and short tests and locks them.
    if (i2cOnly) {
        ui.ChkFTOpenTest->setChecked(false);
        ui.ChkFTCloseTest->setChecked(false);
    }
    ui.ChkFTOpenTest->setEnabled(!i2cOnly);
    ui.ChkFTCloseTest->setEnabled(!i2cOnly);
}

void TForm2::ChkFTOpenTestClick()
{
    // Unticking open also unticks close and falls back to I2C-only, whose own handler then
    // disables both. Ticking open changes nothing else.
    if (ui.ChkFTOpenTest->isChecked())
        return;
    ui.ChkFTCloseTest->setChecked(false);
    ui.ChkFTI2CTest->setChecked(true);
}

void TForm2::ChkFTCloseTestClick()
{
    // Close requires open, so ticking close also ticks open. Unticking close while open is already
    // off falls back to I2C-only.
    if (ui.ChkFTCloseTest->isChecked())
        ui.ChkFTOpenTest->setChecked(true);
    else if (!ui.ChkFTOpenTest->isChecked())
        ui.ChkFTI2CTest->setChecked(true);
}

void TForm2::setFileEdit(QLineEdit *edit, QPushButton *button, bool on)
{
    edit->setEnabled(on);
    // An unused file edit takes the menu colour so it looks like part of the form.
    setEditColour(edit, on ? QStringLiteral("white") : MenuColour);
    button->setEnabled(on);
}

void TForm2::CountVerifyClick(int pair)
{
    const struct {
        RadioGroup *radio;
        QLineEdit *edit;
        QPushButton *button;
    } pairs[5] = {
        {ui.RadioCountVerify, ui.EdtCountVerify, ui.BtnCountVerify},
        {ui.RadioSTCountVerify, ui.EdtSTCountVerify, ui.BtnSTCountVerify},
        {ui.RadioFTCountVerify, ui.EdtFTCountVerify, ui.BtnFTCountVerify},
        {ui.RadioBTCountVerify, ui.EdtBTCountVerify, ui.BtnBTCountVerify},
        {ui.RadioMTCountVerify, ui.EdtMTCountVerify, ui.BtnMTCountVerify},
    };
    const auto &p = pairs[pair];
    // The file edit and its picker are usable only when the pair's radio is on index 1.
    setFileEdit(p.edit, p.button, p.radio->itemIndex() == 1);
}

void TForm2::ChkAssignFWClick()
{
    setFileEdit(ui.EdtAssignFW, ui.BtnAssignFW, ui.ChkAssignFW->isChecked());
    ShowFirmwareRevisions();
}

void TForm2::ChkAssignAutotuneClick()
{
    setFileEdit(ui.EdtAssignAutotune, ui.BtnAssignAutotune, ui.ChkAssignAutotune->isChecked());
    ShowFirmwareRevisions();
}

void TForm2::AssignFileClick(int picker)
{
    const auto &paths = m_station.paths;
    const struct {
        QString folder;
        bool firmware;
        QLineEdit *edit;
    } pickers[7] = {
        {paths.TouchDir, true, ui.EdtAssignFW},
        {paths.AutotuneDir, true, ui.EdtAssignAutotune},
        {paths.CountDir, false, ui.EdtCountVerify},
        {paths.CountDir, false, ui.EdtSTCountVerify},
        {paths.CountDir, false, ui.EdtFTCountVerify},
        {paths.CountDir, false, ui.EdtBTCountVerify},
        {paths.CountDir, false, ui.EdtMTCountVerify},
    };
    const auto &p = pickers[picker];
    // Firmware pickers filter for .bin files; count pickers filter for .cnt files.
    const QString path =
        m_station.prompts.openFile({}, p.folder, p.firmware ? BinFilter : CountFilter);
    if (path.isEmpty())
        return;
    // Only the name is kept: every reader looks in the fixed folder.
    p.edit->setText(path.mid(path.lastIndexOf(QLatin1Char('/')) + 1));
    // Only a firmware choice changes the revisions shown.
    if (p.firmware)
        ShowFirmwareRevisions();
}

void TForm2::ChkSelfDefineBaselineClick()
{
    // The group takes the height of the rows it shows.
    const bool detail = ui.ChkSelfDefineBaseline->isChecked();
    // setRowVisible shows or hides each row's label and field together.
    auto *form = qobject_cast<QFormLayout *>(ui.GbBaseline->layout());
    for (QWidget *e : {ui.EdtCountTh, ui.EdtOffsetTh, ui.EdtCountMin, ui.EdtCountMax,
                       ui.EdtOffsetMin, ui.EdtOffsetMax})
        form->setRowVisible(e, detail);
}

void TForm2::fillBorderRow()
{
    const int level = ui.CbDiamondBorder->currentIndex();
    // No level is chosen until a profile is shown: nothing to fill.
    if (level < 0 || level > 9)
        return;
    // Levels 0..9 pick a row of BarBorderTable16, and each of that row's 16 values goes into the
    // matching exponent edit.
    for (int i = 0; i < 16; ++i)
        ExpEdits[size_t(i)]->setText(QString::number(station::BarBorderTable16[level][i]));
}

void TForm2::RadioScaleClick()
{
    QList<QWidget *> controls = {ui.LabelBorder, ui.CbDiamondBorder, ui.ChkSelfDefineBorder};
    for (QLineEdit *e : ExpEdits)
        controls << e;
    // Everything is enabled first and scale 1 then disables it all, so both branches start from
    // the same state.
    for (QWidget *w : controls)
        w->setEnabled(true);
    if (ui.RadioScale->itemIndex() == 1) {
        for (QWidget *w : controls)
            w->setEnabled(false);
    } else if (ui.ChkSelfDefineBorder->isChecked()) {
        // With a self-defined border, the edits show the profile's stored exponents. Otherwise
        // they show the chosen level's table row.
        const auto &exp = m_station.profile.DeviceCfg.Exp;
        for (int i = 0; i < 16; ++i)
            ExpEdits[size_t(i)]->setText(QString::number(exp[size_t(i)]));
    } else {
        fillBorderRow();
    }
}

void TForm2::CbDiamondBorderChange()
{
    // With a self-defined border, changing the level keeps the operator's exponents.
    if (!ui.ChkSelfDefineBorder->isChecked())
        fillBorderRow();
}

void TForm2::ChkSelfDefineBorderClick()
{
    const bool self = ui.ChkSelfDefineBorder->isChecked();
    ui.CbDiamondBorder->setEnabled(!self);
    for (QLineEdit *e : ExpEdits)
        e->setEnabled(self);
}

void TForm2::ShowFirmwareRevisions()
{
    const auto &paths = m_station.paths;
    // Without an assigned autotune file, the default autotune.bin is looked up.
    const QString autotune = ui.ChkAssignAutotune->isChecked() ? ui.EdtAssignAutotune->text()
                                                               : QStringLiteral("autotune.bin");
    ui.AutotuneRevision->setText(revisionText(findDataFile(paths.AutotuneDir, autotune)));
    QString touch;
    // The touch firmware is the assigned name if that box is ticked, otherwise a default chosen by
    // product type. Other products have no default and show N/A.
    if (ui.ChkAssignFW->isChecked())
        touch = ui.EdtAssignFW->text();
    else if (ui.RadioProduct2->itemIndex() == ProductType::PanelT20)
        touch = QStringLiteral("touch_panel_T20.bin");
    else if (ui.RadioProduct2->itemIndex() == ProductType::PanelT25)
        touch = QStringLiteral("touch_panel_T25.bin");
    ui.TouchRevision->setText(touch.isEmpty() ? QStringLiteral("N/A")
                                              : revisionText(findDataFile(paths.TouchDir, touch)));
}
