#pragma once
#include <cstdint>

#include "platform/store/store.h"

struct OsMutex;

// Task states.
constexpr uint32_t kNetTaskPending = 1;
constexpr uint32_t kNetTaskDone = 2;
constexpr uint32_t kNetTaskFailed = 3;

// Task kinds.
constexpr uint32_t kNetTaskCreateLobby = 1;
constexpr uint32_t kNetTaskListLobbies = 2;
constexpr uint32_t kNetTaskJoinLobby = 3;
constexpr uint32_t kNetTaskNone = 4;
constexpr uint32_t kNetTaskFindBoard = 5;
constexpr uint32_t kNetTaskDownloadEntries = 6;
constexpr uint32_t kNetTaskUploadScore = 7;
constexpr uint32_t kNetTaskCreateItem = 8;
constexpr uint32_t kNetTaskSubmitItem = 9;
constexpr uint32_t kNetTaskSubscribeItem = 10;
constexpr uint32_t kNetTaskQueryItem = 11;

// The bindings of a task, one per answer it can wait for.
enum NetTaskBinding : int32_t {
    kBindLobbyCreated,
    kBindLobbyList,
    kBindLobbyEntered,
    kBindBoardFoundForEntries,  // kinds 6 and 7: the find before the download or upload
    kBindEntriesDownloaded,
    kBindBoardFound,            // kind 5
    kBindScoreUploaded,
    kBindItemCreated,
    kBindItemSubmitted,
    kBindItemQueried,
    kBindItemSubscribed,
    kNetTaskBindingCount
};

// One binding: the call it waits for (0 when idle).
struct CNetCallBinding {
    StoreCall call = 0;
};

// One asynchronous store request. The caller keeps only its id and polls the
// online object for its status. Answers arrive through the store's pump; each
// handler writes the status and the result under the task mutex.
class CNetTask final : public IStoreCallTarget {
public:
    // Copies size bytes of parameter; mutex is the online object's task mutex.
    CNetTask(IStore* store, OsMutex* mutex, uint32_t id, uint32_t kind, const void* parameter, uint32_t size);
    // Frees the blocks and forgets every call still awaited.
    ~CNetTask() override;
    CNetTask(const CNetTask&) = delete;
    CNetTask& operator=(const CNetTask&) = delete;

    // Waits for call on a binding; a call awaited there before is forgotten.
    void Bind(NetTaskBinding binding, StoreCall newCall);
    void OnStoreResult(StoreCall answered, const StoreResult& result, bool ioFailure) override;

    // Replaces the result block with a copy of size bytes (null/0: none).
    void SetResult(const void* bytes, uint32_t size);
    template <typename T>
    T* ResultAs() const {
        return resultSize >= sizeof(T) ? reinterpret_cast<T*>(result) : nullptr;
    }
    template <typename T>
    const T* ParameterAs() const {
        return parameterSize >= sizeof(T) ? reinterpret_cast<const T*>(parameter) : nullptr;
    }

    IStore* store;            // where the calls go; not owned
    OsMutex* mutex;           // the online object's task mutex; not owned
    uint32_t id;              // 1, 2, ... in the order of starting
    uint32_t kind;            // kNetTask*
    uint32_t age = 0;         // pumps since the task finished
    uint32_t stage = 0;       // 1 once a two-step request made its second call
    uint8_t* parameter;       // copy of the caller's parameter; null when size 0
    uint32_t parameterSize;
    uint8_t* result = nullptr;  // written by the handlers; null when none
    uint32_t resultSize = 0;
    uint32_t status = kNetTaskPending;
    StoreCall call = 0;       // the call in flight
    uint64_t itemQuery = 0;   // kind 11: the details query, released when the request ends
    CNetCallBinding bindings[kNetTaskBindingCount];

private:
    void Handle(NetTaskBinding binding, const StoreResult& result, bool ioFailure);
    void OnLobbyCreated(const StoreResult& result, bool ioFailure);
    void OnItemQueried(const StoreResult& result, bool ioFailure);
};
