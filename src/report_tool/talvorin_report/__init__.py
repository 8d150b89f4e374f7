"""talvorin-report: compares talvorin results and rates fleets."""
