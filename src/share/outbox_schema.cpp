#include "share/outbox_schema.h"

#include "history/history_schema.h"

#include <QList>

#include <algorithm>
#include <cstring>

namespace {

/// Compared by text, not address: the program and a module each hold
/// their own copy of the statements.
bool IsOutboxStep(const MigrationStep &step)
{
    return std::equal(step.Statements.begin(), step.Statements.end(), std::begin(OutboxStatements),
                      std::end(OutboxStatements),
                      [](const char *a, const char *b) { return std::strcmp(a, b) == 0; });
}

} // namespace

std::span<const MigrationStep> ShareSchema()
{
    static const QList<MigrationStep> chain = [] {
        const std::span<const MigrationStep> history = HistorySchema();
        QList<MigrationStep> steps(history.begin(), history.end());
        if (std::none_of(history.begin(), history.end(), IsOutboxStep))
            steps << OutboxStep;
        return steps;
    }();
    return chain;
}
