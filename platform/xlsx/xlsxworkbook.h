#pragma once

#include "platform/workbook.h"

namespace qvx::platform {

// Office Open XML workbooks (".xlsx") through libxlsxwriter. A save is
// written into a hidden file beside its target, which takes the target's
// name once whole.
class XlsxWorkbookWriter final : public WorkbookWriter {
public:
    QString save(const Workbook &book, const QString &path) override;
    QString saveAll(const Workbook &book, const QString &path, QStringList &leftOut) override;
};

} // namespace qvx::platform
