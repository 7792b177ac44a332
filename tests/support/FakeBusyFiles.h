#pragma once

#include "BusyFiles.h"

#include <QFileInfo>
#include <QString>

#include <map>
#include <string>
#include <vector>

namespace fake {

// Files held by programs of the test's choice; nothing is marked for removal at restart.
class FakeBusyFiles : public platform::BusyFiles
{
public:
    // filesInUse: a file whose name is a key here is held by that program ("" names nobody).
    std::map<std::string, std::string> held;
    std::vector<std::string> atRestart; // removeAtRestart: the paths asked about

    std::vector<platform::FileInUse> filesInUse(const std::vector<std::string>& paths) override
    {
        std::vector<platform::FileInUse> inUse;
        for (const std::string& path : paths) {
            const auto holder =
                held.find(QFileInfo(QString::fromStdString(path)).fileName().toStdString());
            if (holder != held.end())
                inUse.push_back({path, holder->second});
        }
        return inUse;
    }
    bool removeAtRestart(const std::string& path) override
    {
        atRestart.push_back(path);
        return false;
    }
};

} // namespace fake
