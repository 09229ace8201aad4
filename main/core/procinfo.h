#pragma once
// Parsers of the process tools' text (ps, top), for where those tools are the source.
#include "core/types.h"

namespace kv {

std::optional<ProcInfo> parsePsLine(const QString& line);
qint64 parseEtime(const QString& text);
double parseCpuTime(const QString& text);
std::optional<double> parseTopMem(const QString& text);

} // namespace kv
