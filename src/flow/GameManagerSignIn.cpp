// The run controller's sign-in and connectivity: verified network, login, then the player data.

#include "engine/core/Log.h"
#include "flow/ConfirmationDialog.h"
#include "flow/GameManager.h"
#include "online/OnlineSettings.h"
#include "platform/backend/BackendClient.h"
#include "platform/signin/PlatformSignIn.h"

namespace Brambury {

using engine::Log;
using platform::BackendClient;
using Status = platform::ReachabilityChecker::Status;

void GameManager::InitGame() {
    FindComponents();
    ShowLoadingScreen();
    if (!irv) return;
    // The listener goes in before the check is forced, so the status that check reports reaches
    // netStatusChanged, which starts the login.
    irv->AddStatusChangedListener(*this, [this](Status s) { netStatusChanged(s); });
    irv->ForceReverification();
}

void GameManager::FindComponents() {
    // A checker found earlier is kept, so a repeated call searches the scene again only while none
    // has turned up.
    if (irv) return;
    irv = platform::ReachabilityChecker::FindInScene();
}

void GameManager::netStatusChanged(Status status) {
    platform::ReachabilityChecker::LogStatusChange(status);
    // Any status but Verified is logged and changes nothing else here. Verified can be reported
    // more than once, so Login must cope with repeated calls.
    if (status == Status::Verified) Login();
}

void GameManager::Login() {
    // A client that is already logged in goes straight to the player data, as when a retry follows
    // a failed data load.
    if (BackendClient::Instance().IsClientLoggedIn()) {
        LoadDataManager();
        return;
    }
#if defined(__ANDROID__)
    PlatformSignIn();
#else
    // Every desktop build, on any operating system, signs in with the custom identifier.
    TestLogin();
#endif
}

void GameManager::PlatformSignIn() {
    platform::PlatformSignIn* service = platform::PlatformSignIn::Current();
    if (!service) {
        Log::Error("No platform sign-in service is available");
        return;
    }
    platform::SignInConfiguration configuration;
    configuration.scopes = {"profile"};
    // AuthenticateUser later reads this code from the service and hands it to the backend, so the
    // request belongs in the configuration, ahead of Initialize.
    configuration.requestServerAuthCode = true;
    configuration.forceRefresh = false;
    service->Initialize(configuration);
    service->SetDebugLogging(true);
    service->Activate();
    AuthenticateUser();
}

// Signs in twice in a row: first with the platform service, then with the backend, using the
// server auth code from the first. A refusal by the platform shows a message, while a backend
// error goes to OnBackendError, which logs the report.
void GameManager::AuthenticateUser() {
    platform::PlatformSignIn* service = platform::PlatformSignIn::Current();
    if (!service) return;
    service->Authenticate({*this, [this](bool success) {
                               if (!success) {
                                   HideLoadingScreen();
                                   ShowInformation("Google Failed to Authorize your login");
                                   return;
                               }
                               // The service is fetched afresh instead of captured, so the
                               // callback does not rely on a pointer from the time of the request.
                               platform::PlatformSignIn* s = platform::PlatformSignIn::Current();
                               const std::string code = s ? s->GetServerAuthCode() : std::string();
                               BackendClient::Instance().LoginWithServerAuthCode(
                                   code, true, *this,
                                   [this](const platform::LoginResult& r) { OnLoginSuccess(r); },
                                   [this](const platform::BackendError& e) { OnBackendError(e); });
                           }});
}

void GameManager::TestLogin() {
    auto& client = BackendClient::Instance();
    // A title id set earlier wins; the one from the settings only fills an empty one.
    if (client.titleId().empty()) client.setTitleId(OnlineSettings::titleId);
    client.LoginWithCustomId(
        OnlineSettings::customId, true, *this,
        [this](const platform::LoginResult& r) { OnLoginSuccess(r); },
        [this](const platform::BackendError& e) { OnLoginFailure(e); });
}

// Both login routes end here on success. The player id is stored before the data load begins, so
// the load's callbacks can already read it.
void GameManager::OnLoginSuccess(const platform::LoginResult& result) {
    backendPlayerId = result.playerId;
    Log::Info("Signed In as " + backendPlayerId);
    LoadDataManager();
}

void GameManager::OnLoginFailure(const platform::BackendError& error) {
    HideLoadingScreen();
    ShowInformation("Google Failed to Authorize your login: " + error.message);
}

void GameManager::OnBackendError(const platform::BackendError& error) {
    Log::Error(error.GenerateErrorReport());
    HideLoadingScreen();
}

void GameManager::LoadDataManager() {
    dataManager = GameData::DataManager::GetInstance(
        {*this, [this] { PostLoadCallback(); }},
        {*this, [this](const std::string& message) { OnDataLoadFailed(message); }});
}

void GameManager::OnDataLoadFailed(const std::string& message) {
    // Drops the manager stored by LoadDataManager; a later retry that gets as far as the data asks
    // GetInstance for it again.
    dataManager = nullptr;
    HideLoadingScreen();
    ShowInformation(message);
}

// Starts the whole chain over from the network check, unless the player data is already there. No
// listener is added, because the one from InitGame still serves; a second would run Login twice
// for each Verified.
void GameManager::RetrySignIn() {
    if (playerDataLoaded()) return;
    ShowLoadingScreen();
    if (irv) irv->ForceReverification();
}

}  // namespace Brambury
