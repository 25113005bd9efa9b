/*
 * A process-wide registry of live sessions keyed by ID, guarded by the reader/writer lock FLock,
 * plus a separately locked list of expired session IDs with their start parameters. A request
 * finds and locks its session with LookupAndLock, or registers a new one already locked with
 * AddSessionAndLock. Under FLock a session lock is only tried, never waited for, so
 * registry-then-session locking cannot deadlock. Removal takes sessions out under the write lock
 * and destroys them only after it is released. LockList and UnLockList let a caller hold FLock
 * across calls.
 */
#include "framework/server/TIWSessions.h"

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <thread>

#include "framework/server/CurrentSession.h"
#include "framework/server/Messages.h"
#include "framework/server/ServerErrors.h"
#include "framework/server/SessionId.h"
#include "framework/server/TIWServerControllerBase.h"
#include "transport/HttpDate.h"

namespace orv {

// --- TIWExpiredSessionList ----------------------------------------------------------

void TIWExpiredSessionList::Add(const std::string& id, std::vector<std::string> runParams,
                                double expiredAt) {
  std::lock_guard hold(lock_);
  // A repeated ID replaces the earlier entry, so the latest expiry time and parameters win.
  list_[id] = TExpiredSession{std::move(runParams), expiredAt};
}

bool TIWExpiredSessionList::Contains(const std::string& id) const {
  std::lock_guard hold(lock_);
  return list_.contains(id);
}

std::vector<std::string> TIWExpiredSessionList::RunParams(const std::string& id, bool remove) {
  std::lock_guard hold(lock_);
  const auto it = list_.find(id);
  if (it == list_.end()) return {};
  std::vector<std::string> params = it->second.mRunParams;
  if (remove) list_.erase(it);
  return params;
}

void TIWExpiredSessionList::Purge(double now, int maxAgeMinutes, std::size_t minCount) {
  std::lock_guard hold(lock_);
  // Below minCount entries nothing is dropped, however old: with minCount 100, a list of 99 stays
  // as it is.
  if (list_.size() < minCount) return;
  std::erase_if(list_, [&](const auto& entry) {
    // Times are in days, hence minutes / 1440.0: with maxAgeMinutes 30 an entry goes once it is
    // older than about 0.0208 days.
    return now - entry.second.mExpiredAt > maxAgeMinutes / 1440.0;
  });
}

void TIWExpiredSessionList::Clear() {
  std::lock_guard hold(lock_);
  list_.clear();
}

std::size_t TIWExpiredSessionList::Count() const {
  std::lock_guard hold(lock_);
  return list_.size();
}

// --- TIWSessions ----------------------------------------------------------------------

TIWSessions::TIWSessions() : clock_([] { return nowLocalDateTime(); }) {}

TIWSessions::~TIWSessions() { FreeAll(); }

TIWSessions& TIWSessions::Instance() {
  static TIWSessions registry;
  return registry;
}

void TIWSessions::SetClock(Clock clock) {
  // An empty clock restores the local-time clock; Now must stay in the day units that IsExpired
  // and Purge compare against.
  clock_ = clock ? std::move(clock) : Clock([] { return nowLocalDateTime(); });
}

double TIWSessions::Now() const { return clock_(); }

// The caller must hold FLock. The ID is only checked, not reserved: a second caller may draw the
// same one, and addLocked then throws on the duplicate.
std::string TIWSessions::generateSessionIDLocked() {
  std::string id;
  do {
    id = NewGuidEncode64();
  } while (FSessions.contains(id));
  return id;
}

std::string TIWSessions::GenerateSessionID() {
  ReadLock hold(FLock);
  return generateSessionIDLocked();
}

void TIWSessions::addLocked(const std::shared_ptr<TIWApplication>& session) {
  const TIWServerControllerBase* c = IWServerController();
  // A maxSessions of zero or less means no limit; with 100 and 100 sessions registered, the next
  // one throws EServerBusy.
  if (c != nullptr && c->Operator().maxSessions > 0 &&
      FSessions.size() >= static_cast<std::size_t>(c->Operator().maxSessions))
    throw EServerBusy(msg::kTooManySessions);
  if (!FSessions.emplace(session->AppID(), session).second)
    throw std::runtime_error("List does not allow duplicates");
}

void TIWSessions::AddSessionAndLock(const std::shared_ptr<TIWApplication>& session) {
  // The lock is taken before the session is registered, so no other request can claim it in
  // between; on any failure it is unlocked again.
  session->Lock();  // not yet visible to any other thread: never waits
  WriteLock hold(FLock);
  try {
    addLocked(session);
  } catch (const EServerBusy&) {
    session->Unlock();
    throw;  // the visitor sees the busy page, not an internal failure
  } catch (const std::exception& e) {
    session->Unlock();
    // Other errors are rethrown with a prefixed message.
    throw std::runtime_error(std::string(msg::kAddSessionFailed) + e.what());
  }
}

std::shared_ptr<TIWApplication> TIWSessions::LookupAndLock(const std::string& id, bool& expired,
                                                           int timeoutMs,
                                                           ExpiredInfo* expiredInfo) {
  using Clock = SessionLock::Clock;
  expired = false;
  if (expiredInfo != nullptr) expiredInfo->busy = false;
  // A timeoutMs of zero or less waits without limit; past the deadline the result is nullptr with
  // expiredInfo->busy set.
  const auto deadline = timeoutMs > 0 ? Clock::now() + std::chrono::milliseconds(timeoutMs)
                                      : Clock::time_point::max();
  bool foundExpired = false;
  std::vector<std::string> expiredParams;
  for (;;) {
    std::shared_ptr<TIWApplication> busy;
    {
      ReadLock hold(FLock);
      const auto it = FSessions.find(id);
      // An unknown ID ends the search; the expired list is consulted below.
      if (it == FSessions.end()) break;
      const std::shared_ptr<TIWApplication>& session = it->second;
      // An expired session is not removed here; RemoveExpiredSessions does that. Its ID and
      // parameters are recorded below so later requests still learn that it expired.
      if (session->IsExpired(Now())) {
        expired = true;
        foundExpired = true;
        expiredParams = session->RunParams();
        if (expiredInfo != nullptr) {
          expiredInfo->timeoutMinutes = session->GetSessionTimeOut();
          expiredInfo->runParams = expiredParams;
        }
        break;
      }
      // Only tried under the registry lock, never awaited (lock order).
      if (session->TryLock()) return session;
      // Holding this reference keeps the session alive for the wait after FLock is released.
      busy = session;
    }
    const auto now = Clock::now();
    if (now >= deadline) {
      if (expiredInfo != nullptr) expiredInfo->busy = true;
      return nullptr;
    }
    // Another request of the same session is running. Wait, with the registry
    // released, until it lets go of the session, but no longer than one tick of the
    // 10 ms look: the session may also be removed meanwhile, which no release reports.
    busy->WaitForRelease(std::min(deadline, now + kBusyLookInterval));
  }
  // Reached only when the ID is unregistered or its session has expired; the result is then always
  // nullptr.
  const TIWServerControllerBase* c = IWServerController();
  if (c != nullptr && c->KeepsExpiredSessionIDs()) {
    // The start parameters matter only to a restart.
    if (!c->RestartExpiredSession()) expiredParams.clear();
    if (foundExpired)
      FExpiredSessions.Add(id, std::move(expiredParams), Now());
    else
      expired = FExpiredSessions.Contains(id);
  }
  return nullptr;
}

// Finds the first session whose tagged name matches and retries every 10 ms, with no deadline,
// while a request holds it; nullptr once none matches.
std::shared_ptr<TIWApplication> TIWSessions::LookupByTaggedNameAndLock(const std::string& name) {
  for (;;) {
    {
      ReadLock hold(FLock);
      std::shared_ptr<TIWApplication> found;
      for (const auto& [id, session] : FSessions)
        if (session->TaggedSessionName() == name) {
          found = session;
          break;
        }
      if (!found) return nullptr;
      if (found->TryLock()) return found;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

// Only compares object addresses, so a dangling pointer is never dereferenced here.
bool TIWSessions::IsValidSession(const TIWApplication* session) {
  if (session == nullptr) return false;
  ReadLock hold(FLock);
  for (const auto& [id, s] : FSessions)
    if (s.get() == session) return true;
  return false;
}

std::size_t TIWSessions::GetCount() {
  ReadLock hold(FLock);
  return FSessions.size();
}

void TIWSessions::freeSessions(std::vector<std::shared_ptr<TIWApplication>>& sessions) {
  // Each destructor binds its session to this thread and swallows its own errors. A
  // request thread that still holds a reference (it has just released the session
  // lock) keeps the object alive; the destruction then runs when it lets go.
  while (!sessions.empty()) {
    std::shared_ptr<TIWApplication> s = std::move(sessions.back());
    sessions.pop_back();
    s.reset();
  }
}

bool TIWSessions::Terminate(const std::string& id) {
  std::vector<std::shared_ptr<TIWApplication>> removed;
  {
    WriteLock hold(FLock);
    const auto it = FSessions.find(id);
    if (it == FSessions.end()) return false;
    std::shared_ptr<TIWApplication> session = it->second;
    // The current thread's own session and a session that a request holds are not ended; the
    // result is false. The brief TryLock proves that no request is using it.
    if (session.get() == currentSession() || !session->TryLock()) return false;
    FSessions.erase(it);
    session->Unlock();
    removed.push_back(std::move(session));
  }
  // Destroyed after FLock is released, so a destructor that reaches the registry does not find it
  // locked.
  freeSessions(removed);
  return true;
}

// Erases the entry only if it is this very object, since the ID may meanwhile name another
// session. The session is neither unlocked nor freed: the caller's reference keeps it alive.
void TIWSessions::RemoveHeld(const std::shared_ptr<TIWApplication>& session) {
  if (!session) return;
  WriteLock hold(FLock);
  const auto it = FSessions.find(session->AppID());
  if (it != FSessions.end() && it->second == session) FSessions.erase(it);
}

void TIWSessions::Clear() {
  std::vector<std::shared_ptr<TIWApplication>> removed;
  {
    WriteLock hold(FLock);
    for (auto it = FSessions.begin(); it != FSessions.end();) {
      const std::shared_ptr<TIWApplication>& session = it->second;
      // Busy sessions and the current thread's session stay registered.
      if (session.get() != currentSession() && session->TryLock()) {
        session->Unlock();
        removed.push_back(session);
        it = FSessions.erase(it);
      } else {
        ++it;
      }
    }
  }
  freeSessions(removed);
}

void TIWSessions::FreeAll() {
  std::vector<std::shared_ptr<TIWApplication>> removed;
  {
    WriteLock hold(FLock);
    for (auto it = FSessions.begin(); it != FSessions.end();) {
      // Unlike Clear, busy sessions are removed too and waited for below; only the current
      // thread's session is kept.
      if (it->second.get() == currentSession()) {
        ++it;
        continue;
      }
      removed.push_back(std::move(it->second));
      it = FSessions.erase(it);
    }
  }
  // Out of the registry now, so no new request can reach them. A session that is still
  // serving a request is waited for (its lock is held for exactly that request); the
  // registry is not held while waiting.
  for (const auto& session : removed) {
    session->Lock();
    session->Unlock();
  }
  freeSessions(removed);
}

void TIWSessions::RemoveExpiredSessions(std::vector<std::shared_ptr<TIWApplication>>& freeList) {
  const double now = Now();
  std::vector<std::pair<std::string, std::vector<std::string>>> expiredParams;
  {
    WriteLock hold(FLock);
    // This walks backwards. erase returns the entry after the erased one, and the next --it moves
    // to its predecessor. If begin itself was erased, the new begin ends the loop.
    for (auto it = FSessions.end(); it != FSessions.begin();) {
      --it;
      const std::shared_ptr<TIWApplication>& session = it->second;
      if (!session->IsExpired(now)) continue;
      // A session that is serving a request is left for the next pass.
      if (!session->TryLock()) continue;
      session->Unlock();
      expiredParams.emplace_back(it->first, session->RunParams());
      // The caller owns freeList and frees the sessions; this function only unregisters them.
      freeList.push_back(session);
      it = FSessions.erase(it);
    }
  }
  const TIWServerControllerBase* c = IWServerController();
  // The expired list has its own lock, so it is filled after FLock is released.
  if (c != nullptr && c->KeepsExpiredSessionIDs()) {
    const bool withParams = c->RestartExpiredSession();
    for (auto& [id, params] : expiredParams)
      FExpiredSessions.Add(id, withParams ? std::move(params) : std::vector<std::string>(), now);
  }
}

std::unique_ptr<TIWLockedList> TIWSessions::LockList(bool write) {
  TIWApplication* current = currentSession();
  // Nesting is refused: a session that already holds the list lock cannot take it again.
  if (current != nullptr && current->SessionListLock() != TIWSessionListLock::slNone)
    throw std::runtime_error(std::string(msg::kSessionHoldsListLock));
  if (write)
    FLock.BeginWrite();
  else
    FLock.BeginRead();
  auto list = std::make_unique<TIWLockedList>();
  list->FLockMode = write ? TIWSessionListLock::slWrite : TIWSessionListLock::slRead;
  // Recording the mode on the session makes a second LockList from it throw until UnLockList.
  if (current != nullptr) current->SetSessionListLock(list->FLockMode);
  list->sessions.reserve(FSessions.size());
  // A snapshot of shared references; FLock stays held until UnLockList, which the caller must call
  // with this list.
  for (const auto& [id, session] : FSessions) list->sessions.push_back(session);
  return list;
}

void TIWSessions::UnLockList(std::unique_ptr<TIWLockedList>& list) {
  if (!list) throw std::runtime_error(std::string(msg::kWrongListObject));
  if (list->FLockMode == TIWSessionListLock::slNone)
    throw std::runtime_error(std::string(msg::kListHasNoLock));
  const TIWSessionListLock mode = list->FLockMode;
  // The list is destroyed before FLock is released, so its references are dropped while the lock
  // is still held.
  list.reset();
  if (TIWApplication* current = currentSession())
    current->SetSessionListLock(TIWSessionListLock::slNone);
  if (mode == TIWSessionListLock::slWrite)
    FLock.EndWrite();
  else
    FLock.EndRead();
}

int TIWSessions::QueryStatus(const std::string& id) {
  ReadLock hold(FLock);
  const auto it = FSessions.find(id);
  if (it == FSessions.end()) return -1;
  // A status query counts as an access to the session; an unknown ID gives -1.
  it->second->MarkAccess();
  return it->second->Status();
}

void TIWSessions::MarkAccess(const std::string& id) {
  ReadLock hold(FLock);
  const auto it = FSessions.find(id);
  if (it != FSessions.end()) it->second->MarkAccess();
}

std::optional<std::string> TIWSessions::IPOf(const std::string& id) {
  ReadLock hold(FLock);
  const auto it = FSessions.find(id);
  if (it == FSessions.end()) return std::nullopt;
  return it->second->IP();
}

void TIWSessions::DoChangeSessionID(const std::string& oldID, const std::string& newID) {
  WriteLock hold(FLock);
  const auto it = FSessions.find(oldID);
  // Does nothing if the old ID is unknown or the new one is taken. Only the registry key moves;
  // the session object is not told of its new ID.
  if (it == FSessions.end() || FSessions.contains(newID)) return;
  std::shared_ptr<TIWApplication> session = std::move(it->second);
  FSessions.erase(it);
  FSessions.emplace(newID, std::move(session));
}

std::vector<std::string> TIWSessions::GetExpiredRunParams(const std::string& id, bool remove) {
  return FExpiredSessions.RunParams(id, remove);
}

void TIWSessions::ClearExpiredSessionsList() { FExpiredSessions.Clear(); }

}  // namespace orv
