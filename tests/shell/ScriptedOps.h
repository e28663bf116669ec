#pragma once

#include "shell/WindowChrome.h"

#include <QStringList>

namespace quillary::shell {

// The platform cannot be made to fail on demand, so these window operations follow a script
// and record what was asked of them.
struct ScriptedOps final : WindowOps {
    bool maximized = false;
    bool failQuery = false;
    QString failWith; // every other operation fails with this when set
    QStringList calls;
    QList<Qt::Edges> resizes;

    bool answer(const char* name, QString& error) {
        calls << QString::fromLatin1(name);
        error = failWith;
        return failWith.isEmpty();
    }
    bool minimize(QString& e) override { return answer("minimize", e); }
    bool isMaximized(bool& m, QString& e) override {
        calls << QStringLiteral("isMaximized");
        m = maximized;
        e = QStringLiteral("query failed");
        return !failQuery;
    }
    bool maximize(QString& e) override {
        const bool ok = answer("maximize", e);
        maximized = maximized || ok;
        return ok;
    }
    bool unmaximize(QString& e) override {
        const bool ok = answer("unmaximize", e);
        maximized = maximized && !ok;
        return ok;
    }
    bool close(QString& e) override { return answer("close", e); }
    bool startDragging(QString& e) override { return answer("startDragging", e); }
    bool startResizing(Qt::Edges edges, QString& e) override {
        resizes << edges;
        return answer("startResizing", e);
    }
};

} // namespace quillary::shell
