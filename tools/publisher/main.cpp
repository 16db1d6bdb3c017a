// publish_update: makes the publisher's key pair, and publishes products.
//   publish_update keygen <secret key file>
//       writes a new secret key (mode 0600) and prints the public key, the
//       value of the updater's machine setting "Public Key"
//   publish_update publish <secret key file> <product> <server root> N=<folder>...
//       writes the product's control file, its signature and its files
#include "tools/publisher/Publisher.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>

namespace {

int Usage()
{
    std::cerr << "usage: publish_update keygen <secret key file>\n"
                 "       publish_update publish <secret key file> <product> <server root> N=<folder>...\n";
    return 2;
}

std::string ReadSecret(const char* file)
{
    std::ifstream in(file);
    std::string hex;
    in >> hex;
    if (!in && hex.empty())
        throw std::runtime_error(std::string("cannot read the secret key from ") + file);
    return hex;
}

} // namespace

int main(int argc, char** argv)
{
    try {
        const std::string command = argc > 1 ? argv[1] : "";
        if (command == "keygen" && argc == 3) {
            const Publisher::TKeyPair keys = Publisher::GenerateKeys();
            const int fd = ::open(argv[2], O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            if (fd < 0)
                throw std::runtime_error(std::string("cannot make ") + argv[2] + " (it must not exist yet)");
            const std::string text = keys.SecretHex + "\n";
            const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
            if (::close(fd) != 0 || !written)
                throw std::runtime_error(std::string("cannot write ") + argv[2]);
            std::cout << keys.PublicHex << "\n";
            return 0;
        }
        if (command == "publish" && argc >= 6) {
            std::vector<Publisher::TFolder> folders;
            for (int i = 5; i < argc; ++i) {
                const std::string arg = argv[i];
                const size_t eq = arg.find('=');
                if (eq == std::string::npos || eq == 0)
                    return Usage();
                folders.push_back({arg.substr(0, eq), arg.substr(eq + 1)});
            }
            const int n = Publisher::Publish(argv[3], folders, ReadSecret(argv[2]), argv[4]);
            std::cout << "published " << n << " files of " << argv[3] << "\n";
            return 0;
        }
        return Usage();
    } catch (const std::exception& e) {
        std::cerr << "publish_update: " << e.what() << "\n";
        return 1;
    }
}
