// Copies into the plug-in's file system, the jobs they start, new folders and
// deletions. No file content passes through here: the service reads the local
// files itself.

#include "exportguard.h"
#include "orvanta.h"
#include "searchdlg.h"
#include "winutil.h"

namespace {

constexpr int64_t kPollMs = 300;
constexpr int64_t kWaitBudgetMs = 1800000;

std::wstring Title() { return T(L"app.name"); }

// Texts of the service come here too; the box would end them at a NUL.
void Warn(const std::wstring& Text) {
  ShowMessageBox(nullptr, Shown(Text), Title(), MB_ICONWARNING | MB_OK);
}

// A link counts by its target: opening follows it, and a directory does not open
// without backup semantics.
bool LocalFileExists(const std::wstring& Path) {
  if (Path.empty()) return false;
  HANDLE h = CreateFileW(Path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION info{};
  bool file = GetFileInformationByHandle(h, &info) &&
              !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
  CloseHandle(h);
  return file;
}

void ClearCollection() {
  if (PendingFiles) PendingFiles->clear();
  if (PendingRemoteFiles) PendingRemoteFiles->clear();
  PendingAction.clear();
  PendingClassification.clear();
  CollectingLibrary = false;
  CollectingAction = false;
}

void EnsureLists() {
  if (!PendingFiles) PendingFiles = std::make_unique<TStringList>();
  if (!PendingRemoteFiles) PendingRemoteFiles = std::make_unique<TStringList>();
}

}  // namespace

std::wstring JobErrorText(const std::wstring& Message) {
  std::wstring text = TrimBlanksAndControls(Message);
  return text.empty() ? T(L"error.job_failed") : text;
}

std::wstring T2(const std::wstring& Key, int64_t Value) {
  static const std::wstring token = L"{tokens}";
  std::wstring text = T(Key);
  size_t at = text.find(token);
  if (at != std::wstring::npos) text.replace(at, token.size(), std::to_wstring(Value));
  return text;
}

bool ActionRunsSeparately(const std::wstring& Name) {
  TPromptInfos prompts;
  // A snapshot of the client: a restart on another thread replaces it, never under this call.
  const std::shared_ptr<TServiceClient> Svc = Client();
  if (!Svc || !Svc->Prompts(prompts)) return false;
  for (const TPromptInfo& p : prompts)
    if (SameTextAscii(p.Name, Name)) return p.MaxFiles == 1;
  return false;
}

void WaitForJob(int64_t JobId, const std::wstring& ActionName) {
  const std::shared_ptr<TServiceClient> Svc = Client();
  if (!Svc) return;
  int32_t Percent = 0;
  int64_t Waited = 0;
  std::wstring status, message, resultPath;
  int64_t tokens = 0;
  do {
    status.clear();
    message.clear();
    resultPath.clear();
    if (!Svc->JobStatus(JobId, status, message, resultPath, tokens)) {
      Warn(JobErrorText(Svc->LastError()));
      return;
    }
    if (status == L"needs_confirmation") {
      int answer = ShowMessageBox(nullptr, T2(L"confirm.cloud_tokens", tokens), Title(),
                                  MB_ICONQUESTION | MB_YESNO);
      if (answer != IDYES) {
        Svc->CancelJob(JobId);
        return;
      }
      // A refused confirmation would bring the same question back after every
      // Yes: say why once and end the job as after a No.
      if (!Svc->ConfirmJob(JobId)) {
        Warn(JobErrorText(Svc->LastError()));
        Svc->CancelJob(JobId);
        return;
      }
      // The service goes on at once; the next poll follows without a pause.
      continue;
    }
    if (status == L"done" || status == L"error" || status == L"cancelled") break;
    if (Percent < 95) ++Percent;
    // One read: a restart on another thread may clear the callback meanwhile.
    const TProgressProcW progress = ProgressProc;
    if (progress && progress(PluginNr, ActionName.c_str(), T(L"job.waiting").c_str(), Percent) == 1) {
      Svc->CancelJob(JobId);
      return;
    }
    SeamSleep(kPollMs);
    Waited += kPollMs;
  } while (Waited <= kWaitBudgetMs);
  // A time-out leaves the job to the service, without a word.
  if (status == L"error")
    Warn(JobErrorText(message));
  else if (status == L"done")
    Log(Title() + L": " + resultPath);
}

void StatusInfo(int InfoStartEnd, int InfoOperation) {
  if (InfoOperation != FS_STATUS_OP_PUT_SINGLE && InfoOperation != FS_STATUS_OP_PUT_MULTI) return;
  EnsureLists();
  if (InfoStartEnd == FS_STATUS_START) {
    ClearCollection();
    Collecting = true;
    return;
  }
  Collecting = false;
  if (PendingFiles->empty()) return;
  // The operation's state is taken before anything runs: the boxes and the
  // progress dialog pump messages, and whatever the host starts meanwhile
  // keeps its own collection.
  TStringList files, remotes;
  files.swap(*PendingFiles);
  remotes.swap(*PendingRemoteFiles);
  std::wstring action = PendingAction, zone = PendingClassification;
  bool library = CollectingLibrary;
  ClearCollection();
  // PutFile accepts nothing without a client, and a client is never taken away.
  const std::shared_ptr<TServiceClient> Svc = Client();
  if (!Svc) return;

  if (library) {
    if (!Svc->LibraryAddFiles(files, remotes)) Warn(Svc->LastError());
    return;
  }
  int64_t jobId = 0;
  std::wstring status;
  if (ActionRunsSeparately(action)) {
    TStringList OneFile;
    for (const std::string& f : files) {
      OneFile.assign(1, f);
      if (Svc->CreateJob(action, zone, OneFile, jobId, status))
        WaitForJob(jobId, action);
      else
        Warn(JobErrorText(Svc->LastError()));
    }
    return;
  }
  if (Svc->CreateJob(action, zone, files, jobId, status))
    WaitForJob(jobId, action);
  else
    Warn(JobErrorText(Svc->LastError()));
}

int PutFile(const std::wstring& LocalName, const std::wstring& RemoteName, int CopyFlags) {
  // Refused before anything else, for every offered file: the host must never
  // delete a source that only the service was told about.
  if (CopyFlags & FS_COPYFLAGS_MOVE) {
    Warn(T(L"error.move_not_allowed"));
    return FS_FILE_NOTSUPPORTED;
  }
  if (!Collecting) return FS_FILE_NOTSUPPORTED;
  // Without FsInitW there is no client to send the files to at the end notice.
  if (!Client()) return FS_FILE_NOTSUPPORTED;
  if (!LocalFileExists(LocalName)) return FS_FILE_NOTFOUND;
  EnsureLists();
  const TVirtualPath target = ReadPath(RemoteName);
  const TNodeKind kind = target.Kind;
  const TUnicodeNames& names = target.Names;
  if (kind == nkFiles || kind == nkOneFileFolder) {
    if (CollectingAction) return FS_FILE_NOTSUPPORTED;
    CollectingLibrary = true;
    if (!ReachesLibraryFile(target)) return FS_FILE_NOTSUPPORTED;
    PendingFiles->push_back(WideToUtf8(LocalName));
    PendingRemoteFiles->push_back(WideToUtf8(LibraryServicePath(target)));
    return FS_FILE_OK;
  }
  if (kind == nkActionZone) {
    if (CollectingLibrary) return FS_FILE_NOTSUPPORTED;
    std::wstring prompt = PromptCanonicalName(names[1]);
    std::wstring zone = ActionZoneCanonicalName(names[2]);
    // The first zone target fixes the operation, also when it is refused: a
    // prompt that the prompts folder leaves out (an empty name, "." or "..")
    // or no zone then refuses the rest, and no later file re-fixes it.
    if (!CollectingAction) {
      CollectingAction = true;
      PendingAction = prompt;
      PendingClassification = zone;
    } else if (prompt != PendingAction) {
      return FS_FILE_NOTSUPPORTED;
    }
    if (!IsEntryName(names[1]) || zone.empty() || zone != PendingClassification)
      return FS_FILE_NOTSUPPORTED;
    PendingFiles->push_back(WideToUtf8(LocalName));
    return FS_FILE_OK;
  }
  return FS_FILE_NOTSUPPORTED;
}

bool MakeDir(const std::wstring& Path) {
  const TVirtualPath folder = ReadPath(Path);
  const std::shared_ptr<TServiceClient> Svc = Client();
  // The library folder itself is there already.
  if (folder.Kind != nkOneFileFolder || !Svc || !ReachesLibraryFolder(folder)) return false;
  return Svc->LibraryAddFolder(LibraryServicePath(folder));
}

bool DeleteRemoteFile(const std::wstring& RemoteName) {
  const TVirtualPath file = ReadPath(RemoteName);
  const TUnicodeNames& names = file.Names;
  const std::shared_ptr<TServiceClient> Svc = Client();
  if (!Svc) return false;
  if (NamesResultFile(file))
    return Svc->DeletePromptResult(PromptCanonicalName(names[1]), ActionZoneCanonicalName(names[2]),
                                   names[3]);
  if (ReachesLibraryFile(file)) return Svc->LibraryRemoveFile(LibraryServicePath(file));
  return false;
}

bool RemoveRemoteDir(const std::wstring& RemoteName) {
  const TVirtualPath folder = ReadPath(RemoteName);
  const TNodeKind kind = folder.Kind;
  const TUnicodeNames& names = folder.Names;
  const std::shared_ptr<TServiceClient> Svc = Client();
  if (!Svc) return false;
  if (kind == nkOneSearch && names.size() == 2) {
    TRecentSearches searches;
    if (!Svc->RecentSearches(searches)) return false;
    // The last search of that name in the service's order is the one the folder shows.
    int64_t id = 0;
    for (const TRecentSearch& s : searches)
      if (ShowsSearch(names[1], s.Name)) id = s.Id;
    return id != 0 && Svc->DeleteSearch(id);
  }
  if (kind == nkOneFileFolder && ReachesLibraryFolder(folder))
    return Svc->LibraryRemoveFolder(LibraryServicePath(folder));
  return false;
}

extern "C" {

__declspec(dllexport) void __stdcall FsStatusInfoW(WCHAR* RemoteDir, int InfoStartEnd,
                                                   int InfoOperation) {
  ExportGuard("FsStatusInfoW", [&] { StatusInfo(InfoStartEnd, InfoOperation); });
}

__declspec(dllexport) int __stdcall FsPutFileW(WCHAR* LocalName, WCHAR* RemoteName, int CopyFlags) {
  return ExportGuard("FsPutFileW", FS_FILE_NOTSUPPORTED, [&] {
    return PutFile(LocalName ? LocalName : L"", RemoteName ? RemoteName : L"", CopyFlags);
  });
}

__declspec(dllexport) BOOL __stdcall FsMkDirW(WCHAR* Path) {
  return ExportGuard("FsMkDirW", BOOL(FALSE), [&] { return BOOL(MakeDir(Path ? Path : L"")); });
}

__declspec(dllexport) BOOL __stdcall FsDeleteFileW(WCHAR* RemoteName) {
  return ExportGuard("FsDeleteFileW", BOOL(FALSE),
                     [&] { return BOOL(DeleteRemoteFile(RemoteName ? RemoteName : L"")); });
}

__declspec(dllexport) BOOL __stdcall FsRemoveDirW(WCHAR* RemoteName) {
  return ExportGuard("FsRemoveDirW", BOOL(FALSE),
                     [&] { return BOOL(RemoveRemoteDir(RemoteName ? RemoteName : L"")); });
}

}  // extern "C"
