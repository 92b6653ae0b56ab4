/**
 * One repository per backend table: the read side (local first, backend by the table's read
 * policy) and the write side (local first, then the backend at once or the queue).
 */
import {
  createRepositoryReads,
  type ListOptions,
  type RepositoryReads,
} from "./repositoryReads";
import {
  createRepositoryWrites,
  DuplicateRecordError,
  type CreateOptions,
  type RepositoryWrites,
} from "./repositoryWrites";

export type { CreateOptions, ListOptions };
export { DuplicateRecordError };

export interface EntityRepository extends RepositoryReads, RepositoryWrites {}

export function createEntityRepository(table: string): EntityRepository {
  return { ...createRepositoryReads(table), ...createRepositoryWrites(table) };
}
