#pragma once
// The TLS settings of a server I/O handler (TInServerIOHandlerSSLOpenSSL): which files
// hold the certificate, its key and the root certificate, which protocol versions and
// ciphers are offered, and where the key's password comes from. A plain value filled by
// the framework's server wrapper from the controller's TLS options; the transport
// never reads framework settings itself.
#include <functional>
#include <set>
#include <string>

namespace orv {

// Protocol versions as the settings name them. Whatever a setting asks for, the
// handler offers TLS 1.2 and newer only (see TInServerIOHandlerSSLOpenSSL.h).
enum class TInSSLVersion { SSLv2, SSLv23, SSLv3, TLSv1, TLSv11, TLSv12, TLSv13 };

struct TInSSLOptions {
  // PEM files. The certificate file may hold the chain after the certificate (as an
  // ACME client's "fullchain.pem" does). The root certificate file is optional: when
  // it does not exist nothing is loaded from it.
  std::string CertFile;
  std::string KeyFile;
  std::string RootCertFile;
  // The protocol method, used while SSLVersions is empty. Start value: TLS 1.0.
  TInSSLVersion Method = TInSSLVersion::TLSv1;
  // When not empty: the only versions allowed.
  std::set<TInSSLVersion> SSLVersions;
  // OpenSSL cipher list for TLS 1.2; empty: the handler's default list.
  std::string CipherList;
  // PEM Diffie-Hellman parameters for the DHE ciphers; empty: none.
  std::string DHParamsFile;
  int VerifyDepth = 2;
  // Asked whenever the key file is encrypted; unset: no password.
  std::function<std::string()> OnGetPassword;
};

}  // namespace orv
