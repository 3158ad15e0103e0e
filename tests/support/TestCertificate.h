#pragma once
// A self-signed certificate for 127.0.0.1 (valid until 2126) and its key,
// for the TLS servers that tests start on the loopback address.

namespace kl::test {

inline constexpr const char* SelfSignedCert = R"(-----BEGIN CERTIFICATE-----
MIIBkDCCATagAwIBAgIURMDbkcXtdRD9TsylUfr77NmthG4wCgYIKoZIzj0EAwIw
FDESMBAGA1UEAwwJMTI3LjAuMC4xMCAXDTI2MTIxNTAzNDcxN1oYDzIxMjYxMTIx
MDM0NzE3WjAUMRIwEAYDVQQDDAkxMjcuMC4wLjEwWTATBgcqhkjOPQIBBggqhkjO
PQMBBwNCAAT/JpZFe6T0xtEEadkVZDXXfzA2kF0K5aZewsBxRf2xG1Jx4CGKOUO3
Y68YVJIvQr/kgnZroA5yC0GpBmZjQunro2QwYjAdBgNVHQ4EFgQU/+nJYjoENCjv
IuWB7HkveHEBCi8wHwYDVR0jBBgwFoAU/+nJYjoENCjvIuWB7HkveHEBCi8wDwYD
VR0TAQH/BAUwAwEB/zAPBgNVHREECDAGhwR/AAABMAoGCCqGSM49BAMCA0gAMEUC
IQCaqpPhiF8Ssm86afU3RmxeOGVS5RXQbox/4zRUHhYIEQIgPwO2fuEUYX3YwLXE
VlmdtEFtmsePiQ6NnFrQXEVL/0k=
-----END CERTIFICATE-----
)";

inline constexpr const char* SelfSignedKey = R"(-----BEGIN PRIVATE KEY-----
MIGHAgEAMBMGByqGSM49AgEGCCqGSM49AwEHBG0wawIBAQQg1sxdV0ZVDiyc42e8
JFuA6s/TKE42Cv2rnKlxENYO85KhRANCAAT/JpZFe6T0xtEEadkVZDXXfzA2kF0K
5aZewsBxRf2xG1Jx4CGKOUO3Y68YVJIvQr/kgnZroA5yC0GpBmZjQunr
-----END PRIVATE KEY-----
)";

} // namespace kl::test
