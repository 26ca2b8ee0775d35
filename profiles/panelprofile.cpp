/*
 * Fills PanelGeometry from a profile's configuration image and names channels in X, then Y, then K
 * order.
 */
#include "profiles/panelprofile.h"

namespace qvx::profiles {

void PanelGeometry::refresh(const PanelProfile &profile)
{
    const auto &cfg = profile.PanelCfg;
    XCh = cfg.XCh();
    YCh = cfg.YCh();
    KCh = cfg.KCh();
    XRes = cfg.XRev();
    YRes = cfg.YRev();
}

// With xch=4 and ych=3, c=5 gives "y1" and c=8 gives "k1".
QString channelName(int c, int xch, int ych)
{
    if (c < xch)
        return QStringLiteral("x") + QString::number(c);
    if (c < xch + ych)
        return QStringLiteral("y") + QString::number(c - xch);
    return QStringLiteral("k") + QString::number(c - xch - ych);
}

} // namespace qvx::profiles
