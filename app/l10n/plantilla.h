#pragma once

#include <QString>
#include <QStringView>
#include <initializer_list>

namespace l10n {

// Fills a catalogue template: each placeholder {n} (n counted from 1) is replaced
// by the n-th value, in one left-to-right pass. An inserted value is never scanned
// again, so a value holding "{1}" or marker characters comes out unchanged (a
// chain of QString::arg would re-scan it). A brace that is not a placeholder of
// an existing value is copied as it stands. Any thread.
QString rellenarPlantilla(QStringView plantilla, std::initializer_list<QStringView> valores);

}  // namespace l10n
