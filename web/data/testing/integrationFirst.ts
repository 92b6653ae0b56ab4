import { BaseSequencer, type TestSpecification } from "vitest/node";

/**
 * Starts the files that talk to the local backend first. They are the suite's longest (seconds
 * of round trips each, where most files take milliseconds), and Vitest's order on a checkout
 * without its cache (largest file first) started the shorter of them last: the torture run, the
 * longest but one, then ran on alone at the end of the suite.
 */
export class IntegrationFirst extends BaseSequencer {
  async sort(files: TestSpecification[]): Promise<TestSpecification[]> {
    const sorted = await super.sort(files);
    const talks = (f: TestSpecification) =>
      /\.integration\.test\.tsx?$/.test(f.moduleId);
    return [...sorted.filter(talks), ...sorted.filter((f) => !talks(f))];
  }
}
