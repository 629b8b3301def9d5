#pragma once

#include <QString>
#include <memory>

class QLockFile;

namespace platform {

// One running copy per user session: the copy that holds the token is the running one. The
// token is a lock file in the user's runtime folder; a token left by a copy that crashed does
// not count.
class SingleInstance {
public:
    explicit SingleInstance(const QString& name = QStringLiteral("TfrmPenoka"));
    ~SingleInstance();

    // True when this copy now holds the token; false when another running copy holds it.
    bool acquire();

private:
    std::unique_ptr<QLockFile> lock_;
};

}  // namespace platform
