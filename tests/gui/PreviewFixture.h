// The preview window as the window tests drive it: a one-bit bitmap written into the program's folder, opened and
// the preview shown, waited for until its facts and drawing are current.
#pragma once

#include <QTest>
#include <fstream>
#include <string>
#include <vector>

#include "tests/gui/ProgramFixture.h"
#include "tests/support/BmpEncoder.h"
#include "ui/Pcb1.h"
#include "ui/Preview.h"

namespace tessoval::testing {

inline QString WriteBmp(const Program& program, const QString& name, const std::vector<std::string>& rows)
{
    const QString path = program.path(name);
    std::ofstream(path.toStdString(), std::ios::binary) << testing::EncodeBmp(rows, testing::BmpEncoding::OneBit);
    return path;
}

inline void WaitUntilUpToDate(TPreview* preview)
{
    QVERIFY(preview != nullptr);
    QVERIFY(QTest::qWaitFor(
        [preview] { return preview->isUpToDate() && preview->Canvas->drawingIsCurrent(); }, 10000));
}

inline TPreview* OpenPreview(Program& program, const QString& path)
{
    program.dialogs.fileAnswers.push_back(path);
    Pcb1->SpeedButton1Click();
    Pcb1->show();
    QTest::mouseClick(Pcb1->SpeedButton6, Qt::LeftButton);
    TPreview* preview = Pcb1->preview();
    WaitUntilUpToDate(preview);
    return preview;
}

}  // namespace tessoval::testing
