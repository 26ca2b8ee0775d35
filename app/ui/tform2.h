#pragma once

#include "profiles/editorform.h"
#include "profiles/profilestore.h"
#include "profiles/ui/modalwindow.h"
#include "profiles/ui/profilecombo.h"
#include "ui_tform2.h"

#include <QWidget>
#include <array>
#include <functional>
#include <memory>

namespace qvx::station {
class Station;
}

// "Panel Setting": the editor of the stored panel profiles.
class TForm2 : public ModalWindow {
    Q_OBJECT
public:
    // Lists the profiles the main window's store read at start-up, from the
    // same document; only when it holds none is "profiles.xml" opened here
    // (a missing file is reported and the store ends the program).
    TForm2(qvx::station::Station &station, qvx::profiles::ProfileStore &store,
           qvx::profiles::ProfileDocument &doc, QWidget *parent = nullptr);
    ~TForm2() override;

    // "Edit": the name in the profile box, that stored profile loaded and shown.
    void OpenOn(const QString &name);
    // Sizes the window to its pages, as far as the area allows (the pages
    // scroll then), and centres it there.
    void placeOn(const QRect &available);

    void ShowProfile();
    bool CollectProfile();
    void ShowFirmwareRevisions();
    // The controls as plain values, as the outputs and the collect read them.
    qvx::profiles::ControlValues controlValues() const;

    // Handlers.
    void BtnSavePfileClick();
    void ProfileCBSelect();
    void DeleteProfileClick();
    void BtnExitSettingClick();
    void BtnExportIQCFileClick();
    void BtnUpdateDeviceClick();
    void BtnConvertOldCountFileClick();

    // Control rules.
    void ChannelCountChange(int part);
    void RadioProduct2Click();
    void RadioInterface2Click();
    void RgSensorTypeClick();
    void ChkFTI2CTestClick();
    void ChkFTOpenTestClick();
    void ChkFTCloseTestClick();
    void CountVerifyClick(int pair);
    void ChkAssignFWClick();
    void ChkAssignAutotuneClick();
    void AssignFileClick(int picker);
    void ChkSelfDefineBaselineClick();
    void RadioScaleClick();
    void CbDiamondBorderChange();
    void ChkSelfDefineBorderClick();

    Ui::TForm2 ui;
    qvx::profiles::ProfileDocument &ProfileXMLDoc;
    qvx::profiles::ProfileStore &store;
    // The 68 channel-map edits: X 0..19, Y 0..19, K 0..27.
    std::array<QLineEdit *, 68> ChannelEdits{};
    std::array<QLineEdit *, 16> ExpEdits{};
    std::array<QLineEdit *, 32> TempEdits{};

private:
    void guarded(const std::function<void()> &body);
    void apply(const qvx::profiles::ControlAssignment &a);
    // Geometry and name after a load; loaded: the record now holds that profile.
    void afterLoad(bool loaded);
    void fillBorderRow();
    void setFileEdit(QLineEdit *edit, QPushButton *button, bool on);

    qvx::station::Station &m_station;
    std::unique_ptr<qvx::profiles::ComboProfileList> m_profileList;
};
