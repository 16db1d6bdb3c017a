#pragma once
// Runs OnExecute once, later, from the message loop of the GUI thread: a
// registered message ("TXvActivator") posted to its own receiver.
#include <QObject>

#include <functional>
#include <memory>

class TMessageReceiver;

class TXvActivator : public QObject {
    Q_OBJECT
public:
    explicit TXvActivator(QObject* owner = nullptr);
    ~TXvActivator() override;

    // Call once the owner has set the properties: posts when ExecuteOnCreate.
    void Loaded();
    // OnExecute fires when the posted message is handled.
    void PostExecute();

    bool ExecuteOnCreate = false;
    std::function<void(TXvActivator* Sender)> OnExecute;

private:
    std::unique_ptr<TMessageReceiver> FWindow;
};
