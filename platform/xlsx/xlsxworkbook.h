#pragma once

#include "platform/workbook.h"

namespace qvx::platform {

// Office Open XML workbooks (".xlsx") through libxlsxwriter.
class XlsxWorkbookWriter final : public WorkbookWriter {
public:
    QString save(const Workbook &book, const QString &path) override;
};

} // namespace qvx::platform
