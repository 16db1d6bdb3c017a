# make run   - install what is missing, build the release configuration, make
#              the sample data if absent, and start the program on it
# make test  - install what is missing, build the test configuration (debug
#              with AddressSanitizer and UndefinedBehaviorSanitizer; without the
#              benchmarks, which make bench builds; the listed targets' units
#              compiled in batches, see cmake/UnitySkip.cmake), run every test and
#              count the cases run, skipped and failed
# make check-units - check that every unit, tests and benchmarks included,
#              compiles on its own as the release configuration compiles it
#              (the test configuration's batches would hide a missing
#              include); only units whose input changed since the last check
#              are compiled, see scripts/check-units.py; make test runs it
# make bench - build the release configuration and run the benchmarks;
#              FILTER=<area> runs only bench_<area>, the area named exactly
#              (e.g. FILTER=indicators)

JOBS ?= $(shell nproc)
CMAKE_GEN := -G Ninja
RELEASE := build/release
TEST := build/test
UNITCHECK := build/unitcheck
SAMPLE := sample-data

.PHONY: all deps run test bench release test-build check-units clean

all: release

deps:
	@bash scripts/install-deps.sh

release: deps
	cmake -S . -B $(RELEASE) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Release -DHV_BUILD_TESTS=OFF
	cmake --build $(RELEASE) -j $(JOBS)

test-build: deps
	cmake -S . -B $(TEST) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug -DHV_SANITIZE=ON -DHV_BUILD_BENCH=OFF -DHV_UNITY_BUILD=ON
	cmake --build $(TEST) -j $(JOBS)

# The entries run side by side as the resources each holds allow (see
# HV_TESTS_WAITING in cmake/Halvern.cmake): two slots of cores for each job
# (four at least: CTest gives an entry the resources of every entry of its
# name, and two programs hold suites of one name) and one waiting entry for
# each two jobs (one at least), so that entries that mostly wait run beside
# those that compute instead of holding a job of their own, while the
# programs they run under a display never crowd the cores they watch.
# After the run, the counts of GoogleTest cases run, passed, failed and
# skipped, against the entries the registration expects (a missing result
# fails the run); MUST_RUN names (as regular expressions, separated by
# blanks) the entries whose cases must run and not skip on this machine, as
# CI asks.
test: check-units test-build
	@rm -rf $(TEST)/test-results
	printf '{"version": {"major": 1, "minor": 0}, "local": [{"cores": [{"id": "0", "slots": %d}], "waiters": [{"id": "0", "slots": %d}]}]}\n' \
	  $$((2 * $(JOBS) > 4 ? 2 * $(JOBS) : 4)) $$(($(JOBS) > 1 ? $(JOBS) / 2 : 1)) > $(TEST)/resources.json
	cd $(TEST) && QT_QPA_PLATFORM=offscreen HALVERN_HOME=$(CURDIR)/$(TEST)/home \
	  ctest -j $$((2 * $(JOBS))) --resource-spec-file resources.json --output-on-failure --timeout 600; \
	  status=$$?; \
	  python3 $(CURDIR)/scripts/test-summary.py test-results --entries test-entries $(foreach p,$(MUST_RUN),--must-run '$(p)') || status=1; \
	  exit $$status

# A configured release folder with the tests and benchmarks: its compile
# commands are the ones checked; only the moc outputs of units to compile are
# made there.
check-units: deps
	cmake -S . -B $(UNITCHECK) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Release -DHV_BUILD_TESTS=ON -DHV_BUILD_BENCH=ON >/dev/null
	python3 scripts/check-units.py $(UNITCHECK) --manifest scripts/check-units.sums --update --jobs $(JOBS)

run: release
	@bash scripts/run.sh $(RELEASE) $(SAMPLE)

bench: release
	@bash scripts/bench.sh $(RELEASE) $(FILTER)

clean:
	rm -rf build
