/*
 * Runs the version-control dialog. The constructor builds the fixed-size form, connects its two
 * buttons through a wrapper, and shows the program version. ShowFileVersions reads the version and
 * revision of the autotune and touch images, which are located from the station's file names and
 * folders. UpdateClick hands both images and their shown current versions to the firmware-version
 * helper.
 */
#include "app/ui/tversionform.h"

#include "platform/datafile.h"
#include "platform/error.h"
#include "platform/prompts.h"
#include "station/station.h"

#include "qvx_config.h"

using namespace qvx;
using namespace qvx::profiles;

TVersionForm::TVersionForm(station::Station &station, QWidget *parent)
    : ModalWindow(parent, Qt::Dialog), m_station(station), m_versions(station.prompts)
{
    ui.setupUi(this);
    setFixedSize(555, 150);
    // Wraps a member handler so any exception it throws is shown through the station's prompts,
    // and the connected slot itself returns normally.
    const auto guarded = [this](void (TVersionForm::*handler)()) {
        return [this, handler] {
            try {
                (this->*handler)();
            } catch (...) {
                m_station.prompts.message(platform::exceptionText(std::current_exception()));
            }
        };
    };
    connect(ui.Update, &QPushButton::clicked, this, guarded(&TVersionForm::UpdateClick));
    connect(ui.Exit, &QPushButton::clicked, this, guarded(&TVersionForm::ExitClick));
    FormCreate();
}

void TVersionForm::FormCreate()
{
    // The text ends with a newline after the four dotted parts.
    ui.EdtVersion->setText(QString::asprintf("%d.%d.%d.%d\n", QVX_VERSION_MAJOR, QVX_VERSION_MINOR,
                                             QVX_VERSION_PATCH, QVX_VERSION_TWEAK));
}

// The autotune image is named by its file name in messages, the touch image
// by its path. A name from the profile is looked up inside its folder only.
FirmwareVersions::Image TVersionForm::autotuneImage() const
{
    const QString &name = m_station.AutotuneFile;
    // The image fields are, in order, the name, the path found in the folder, and the text used in
    // messages.
    return {name, platform::findDataFile(m_station.paths.AutotuneDir, name), name};
}

FirmwareVersions::Image TVersionForm::touchImage() const
{
    const QString &name = m_station.TouchFile;
    return {name, platform::findDataFile(m_station.paths.TouchDir, name),
            m_station.paths.TouchDir + "/" + name};
}

void TVersionForm::ShowFileVersions()
{
    const auto autotune = autotuneImage();
    ui.GroupBox1->setTitle(autotune.name);
    const auto a = m_versions.readVersion(autotune.path, autotune.shown);
    // If the autotune image can't be read, the touch group is not touched, its title included.
    if (!a)
        return;
    ui.AutoCurVer->setText(a->version);
    ui.AutoCurRev->setText(a->revision);
    const auto touch = touchImage();
    ui.GroupBox2->setTitle(touch.name);
    const auto t = m_versions.readVersion(touch.path, touch.shown);
    if (!t)
        return;
    ui.TouCurVer->setText(t->version);
    ui.TouCurRev->setText(t->revision);
}

void TVersionForm::UpdateClick()
{
    if (m_versions.updateBoth(autotuneImage(), ui.AutoCurVer->text(), touchImage(),
                              ui.TouCurVer->text())) {
        // After a successful update, both touch fields are reset to N/A, while the autotune fields
        // keep their text.
        ui.TouCurVer->setText(QStringLiteral("N/A"));
        ui.TouCurRev->setText(QStringLiteral("N/A"));
    }
}

void TVersionForm::ExitClick()
{
    close();
}
