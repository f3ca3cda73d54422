// libcurl, loaded when the window first needs it rather than when the program starts.
//
// Loading libcurl brings in OpenSSL, HTTP/2, SSH, LDAP and Kerberos libraries, which
// roughly doubled the time to the window's first paint. The window program therefore
// does not link libcurl: this file defines the libcurl functions the network layer calls,
// and each one, on first use, opens libcurl and hands the call on to it. The program asks
// for it in the background right after its first paint (loadCurlInBackground), so the
// first search finds it ready. Other programs link libcurl directly.
#define CURL_DISABLE_TYPECHECK 1
#include <curl/curl.h>

#include "app/curl_on_demand.h"

#include <QThreadPool>

#include <dlfcn.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <mutex>

// The variadic setters and getters take one argument after the option: a long, a
// curl_off_t, an object or a function pointer, which this ABI passes alike in one
// integer register or stack slot. They are handed on as one pointer-sized value.
static_assert(sizeof(long) == sizeof(void*) && sizeof(curl_off_t) == sizeof(void*),
              "handing on libcurl's variadic argument needs a pointer-sized long");

namespace {

struct CurlFunctions {
    CURLcode (*globalInit)(long);
    curl_version_info_data* (*versionInfo)(CURLversion);
    const char* (*easyStrerror)(CURLcode);
    CURL* (*easyInit)();
    void (*easyCleanup)(CURL*);
    void (*easyReset)(CURL*);
    CURLcode (*easySetopt)(CURL*, CURLoption, ...);
    CURLcode (*easyGetinfo)(CURL*, CURLINFO, ...);
    CURLHcode (*easyHeader)(CURL*, const char*, size_t, unsigned int, int, curl_header**);
    CURLM* (*multiInit)();
    CURLMcode (*multiCleanup)(CURLM*);
    CURLMcode (*multiSetopt)(CURLM*, CURLMoption, ...);
    CURLMcode (*multiAddHandle)(CURLM*, CURL*);
    CURLMcode (*multiRemoveHandle)(CURLM*, CURL*);
    CURLMcode (*multiSocketAction)(CURLM*, curl_socket_t, int, int*);
    CURLMsg* (*multiInfoRead)(CURLM*, int*);
    const char* (*multiStrerror)(CURLMcode);
    CURLSH* (*shareInit)();
    CURLSHcode (*shareSetopt)(CURLSH*, CURLSHoption, ...);
    CURLSHcode (*shareCleanup)(CURLSH*);
    curl_slist* (*slistAppend)(curl_slist*, const char*);
    void (*slistFreeAll)(curl_slist*);
};

template <typename Function> void resolve(void* library, const char* name, Function*& into)
{
    into = reinterpret_cast<Function*>(dlsym(library, name));
    if (!into) {
        std::fprintf(stderr, "vellinor: libcurl lacks %s\n", name);
        std::abort();
    }
}

const CurlFunctions& curl()
{
    static CurlFunctions functions;
    static std::once_flag loaded;
    std::call_once(loaded, [] {
        void* library = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
        if (!library) {
            // A broken installation: the package depends on libcurl.
            std::fprintf(stderr, "vellinor: cannot load libcurl: %s\n", dlerror());
            std::abort();
        }
        CurlFunctions& f = functions;
        resolve(library, "curl_global_init", f.globalInit);
        resolve(library, "curl_version_info", f.versionInfo);
        resolve(library, "curl_easy_strerror", f.easyStrerror);
        resolve(library, "curl_easy_init", f.easyInit);
        resolve(library, "curl_easy_cleanup", f.easyCleanup);
        resolve(library, "curl_easy_reset", f.easyReset);
        resolve(library, "curl_easy_setopt", f.easySetopt);
        resolve(library, "curl_easy_getinfo", f.easyGetinfo);
        resolve(library, "curl_easy_header", f.easyHeader);
        resolve(library, "curl_multi_init", f.multiInit);
        resolve(library, "curl_multi_cleanup", f.multiCleanup);
        resolve(library, "curl_multi_setopt", f.multiSetopt);
        resolve(library, "curl_multi_add_handle", f.multiAddHandle);
        resolve(library, "curl_multi_remove_handle", f.multiRemoveHandle);
        resolve(library, "curl_multi_socket_action", f.multiSocketAction);
        resolve(library, "curl_multi_info_read", f.multiInfoRead);
        resolve(library, "curl_multi_strerror", f.multiStrerror);
        resolve(library, "curl_share_init", f.shareInit);
        resolve(library, "curl_share_setopt", f.shareSetopt);
        resolve(library, "curl_share_cleanup", f.shareCleanup);
        resolve(library, "curl_slist_append", f.slistAppend);
        resolve(library, "curl_slist_free_all", f.slistFreeAll);
    });
    return functions;
}

void* oneArgument(va_list arguments)
{
    return va_arg(arguments, void*);
}

} // namespace

namespace vellinor {

void loadCurlInBackground()
{
    QThreadPool::globalInstance()->start([] { curl(); });
}

} // namespace vellinor

extern "C" {

CURLcode curl_global_init(long flags)
{
    return curl().globalInit(flags);
}

curl_version_info_data* curl_version_info(CURLversion age)
{
    return curl().versionInfo(age);
}

const char* curl_easy_strerror(CURLcode code)
{
    return curl().easyStrerror(code);
}

CURL* curl_easy_init()
{
    return curl().easyInit();
}

void curl_easy_cleanup(CURL* easy)
{
    curl().easyCleanup(easy);
}

void curl_easy_reset(CURL* easy)
{
    curl().easyReset(easy);
}

CURLcode curl_easy_setopt(CURL* easy, CURLoption option, ...)
{
    va_list arguments;
    va_start(arguments, option);
    void* value = oneArgument(arguments);
    va_end(arguments);
    return curl().easySetopt(easy, option, value);
}

CURLcode curl_easy_getinfo(CURL* easy, CURLINFO info, ...)
{
    va_list arguments;
    va_start(arguments, info);
    void* into = oneArgument(arguments);
    va_end(arguments);
    return curl().easyGetinfo(easy, info, into);
}

CURLHcode curl_easy_header(CURL* easy, const char* name, size_t index, unsigned int origin,
                           int request, curl_header** header)
{
    return curl().easyHeader(easy, name, index, origin, request, header);
}

CURLM* curl_multi_init()
{
    return curl().multiInit();
}

CURLMcode curl_multi_cleanup(CURLM* multi)
{
    return curl().multiCleanup(multi);
}

CURLMcode curl_multi_setopt(CURLM* multi, CURLMoption option, ...)
{
    va_list arguments;
    va_start(arguments, option);
    void* value = oneArgument(arguments);
    va_end(arguments);
    return curl().multiSetopt(multi, option, value);
}

CURLMcode curl_multi_add_handle(CURLM* multi, CURL* easy)
{
    return curl().multiAddHandle(multi, easy);
}

CURLMcode curl_multi_remove_handle(CURLM* multi, CURL* easy)
{
    return curl().multiRemoveHandle(multi, easy);
}

CURLMcode curl_multi_socket_action(CURLM* multi, curl_socket_t socket, int mask, int* running)
{
    return curl().multiSocketAction(multi, socket, mask, running);
}

CURLMsg* curl_multi_info_read(CURLM* multi, int* queued)
{
    return curl().multiInfoRead(multi, queued);
}

const char* curl_multi_strerror(CURLMcode code)
{
    return curl().multiStrerror(code);
}

CURLSH* curl_share_init()
{
    return curl().shareInit();
}

CURLSHcode curl_share_setopt(CURLSH* share, CURLSHoption option, ...)
{
    va_list arguments;
    va_start(arguments, option);
    void* value = oneArgument(arguments);
    va_end(arguments);
    return curl().shareSetopt(share, option, value);
}

CURLSHcode curl_share_cleanup(CURLSH* share)
{
    return curl().shareCleanup(share);
}

curl_slist* curl_slist_append(curl_slist* list, const char* text)
{
    return curl().slistAppend(list, text);
}

void curl_slist_free_all(curl_slist* list)
{
    curl().slistFreeAll(list);
}

} // extern "C"
