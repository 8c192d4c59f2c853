#pragma once

#include "app/console/studio_workspace.h"
#include "app/models/broadcast.h"
#include "app/panels/common/dropdown.h"

#include <QList>
#include <QWidget>
#include <optional>

class QLabel;
class QPushButton;
class StudioModeSwitcher;

// The console's top bar: brand, workspace cards, stream picker, on-air pill,
// the tour button, version, user and sign-out.
class TopBar : public QWidget {
    Q_OBJECT
public:
    static inline const QString kVersion = QStringLiteral("v2.0.28");

    struct Inputs {
        QString userName;
        std::optional<QString> orgName;
        QList<StreamSummary> streams;
        std::optional<QString> selectedStreamUuid;
        bool onAir = false;
        // On air, and the publication is being published again.
        bool reconnecting = false;
        bool resumePending = false;
        QString clock;
        StudioWorkspace workspace = StudioWorkspace::Live;
        // A go-live, pause or end is under way: the stream stays as it is.
        bool broadcastBusy = false;
        bool operator==(const Inputs&) const = default;
    };

    TopBar(const QString& assetFolder, QWidget* parent = nullptr);
    void setInputs(const Inputs& inputs);

    StudioModeSwitcher* switcher() const { return switcher_; }
    QComboBox* streamPicker() const { return picker_; }
    QLabel* orgName() const { return org_; }
    QWidget* pill() const { return pill_; }
    QLabel* pillText() const { return pillText_; }
    QLabel* pillClock() const { return pillClock_; }
    QPushButton* tourButton() const { return tour_; }
    QPushButton* signOutButton() const { return signOut_; }

signals:
    void selectStream(const QString& uuid);
    void workspaceChosen(StudioWorkspace workspace);
    void tourRequested();
    void signOut();

protected:
    void paintEvent(QPaintEvent*) override;

private:
    Inputs inputs_;
    bool built_ = false;
    StudioModeSwitcher* switcher_;
    Dropdown* picker_;
    QLabel* org_;
    QWidget* pill_;
    QLabel* pillDot_;
    QLabel* pillText_;
    QLabel* pillClock_;
    QPushButton* tour_;
    QLabel* user_;
    QPushButton* signOut_;
};
