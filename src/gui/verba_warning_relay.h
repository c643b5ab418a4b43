#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

namespace vardex {

// While it lives, the warnings of the Verba-OW libraries are shown by `show` on this
// object's thread. A caller on another thread (the controller's) waits until the box is
// closed, so that the box comes before the error that usually follows it; the end of this
// object lets a waiting caller go on.
class VerbaWarningRelay : public QObject {
public:
    explicit VerbaWarningRelay(std::function<void(const QString& text)> show);
    ~VerbaWarningRelay() override;

private:
    struct Waits;
    std::shared_ptr<Waits> m_waits;
};

}  // namespace vardex
