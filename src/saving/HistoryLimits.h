#pragma once

#include <QStringList>
#include <QtGlobal>
#include <functional>

// How much history is kept: the last `saves` saves, or fewer when they take more than
// `bytes` of backups. The newest save is always kept, however large; no save is kept at all
// with `saves` 0. Settings that make no sense keep every save (`prune` false), and say why.
struct HistoryLimits {
    int saves = 20;
    qint64 bytes = qint64(1) << 30;
    bool prune = true;
    QStringList problems;

    bool enabled() const { return saves > 0; }
};

// A setting of the settings file by its key ("KeepSaves"); empty when it is not set.
using HistorySetting = std::function<QString(const QString& key)>;

// The limits the settings set (KeepSaves, a number of saves, and KeepSavesMiB, the backups'
// size in MiB); the defaults where they are not set.
HistoryLimits historyLimits(const HistorySetting& setting);
